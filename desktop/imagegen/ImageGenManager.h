#pragma once
// Image generation: the object behind the image tab and the agent's image tools. It sends
// image jobs to the hosted service, follows them to their end, stores their pictures in the
// `image-gen` folder and places them in Illustrator through host scripts. Everything here
// lives on the GUI thread.

#include "imagegen/ImageGenHostHooks.h"
#include "imagegen/ImageHistoryModel.h"

#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace tesk::desktop {

class CloudAccountClient;
struct CapturedSelection;
struct LocalBleedTask;
struct LocalBleedOutcome;

class ImageGenManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList history READ history NOTIFY historyChanged)
    // The same history as rows that change one job at a time, for the feed.
    Q_PROPERTY(tesk::desktop::ImageHistoryModel* historyModel READ historyModel CONSTANT)
    Q_PROPERTY(QVariantList referenceImages READ referenceImages NOTIFY referencesChanged)
    Q_PROPERTY(QStringList canvasPalette READ canvasPalette NOTIFY canvasContextChanged)
    Q_PROPERTY(
        bool useCanvasPalette READ useCanvasPalette WRITE setUseCanvasPalette NOTIFY canvasContextChanged)
    Q_PROPERTY(QString ratioMode READ ratioMode WRITE setRatioMode NOTIFY canvasContextChanged)
    Q_PROPERTY(QString canvasRatioLabel READ canvasRatioLabel NOTIFY canvasContextChanged)
    Q_PROPERTY(bool canvasRatioOutOfRange READ canvasRatioOutOfRange NOTIFY canvasContextChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY canvasContextChanged)
    Q_PROPERTY(double selWidthMm READ selWidthMm NOTIFY canvasContextChanged)
    Q_PROPERTY(double selHeightMm READ selHeightMm NOTIFY canvasContextChanged)
    Q_PROPERTY(double canvasWidthMm READ canvasWidthMm NOTIFY canvasContextChanged)
    Q_PROPERTY(double canvasHeightMm READ canvasHeightMm NOTIFY canvasContextChanged)
    Q_PROPERTY(QString workMode READ workMode WRITE setWorkMode NOTIFY optionsChanged)
    Q_PROPERTY(double bleedMm READ bleedMm WRITE setBleedMm NOTIFY optionsChanged)
    Q_PROPERTY(bool bleedKeepOriginal READ bleedKeepOriginal WRITE setBleedKeepOriginal NOTIFY optionsChanged)
    Q_PROPERTY(bool bleedCropMarks READ bleedCropMarks WRITE setBleedCropMarks NOTIFY optionsChanged)
    Q_PROPERTY(bool bleedAutoPlace READ bleedAutoPlace WRITE setBleedAutoPlace NOTIFY optionsChanged)
    Q_PROPERTY(bool editAutoReplace READ editAutoReplace WRITE setEditAutoReplace NOTIFY optionsChanged)
    Q_PROPERTY(int generateCount READ generateCount WRITE setGenerateCount NOTIFY optionsChanged)
    Q_PROPERTY(bool transparentBackground READ transparentBackground WRITE setTransparentBackground NOTIFY
                   optionsChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY busyChanged)
    Q_PROPERTY(bool polishing READ polishing NOTIFY busyChanged)
    Q_PROPERTY(bool capturing READ capturing NOTIFY busyChanged)
    Q_PROPERTY(bool placing READ placing NOTIFY busyChanged)
    Q_PROPERTY(bool hasActiveJobs READ hasActiveJobs NOTIFY historyChanged)
    Q_PROPERTY(double unitCostYuan READ unitCostYuan NOTIFY pricingChanged)
    Q_PROPERTY(double baseUnitCostYuan READ baseUnitCostYuan NOTIFY pricingChanged)
    Q_PROPERTY(QString modelLabel READ modelLabel NOTIFY pricingChanged)
    Q_PROPERTY(bool serviceEnabled READ serviceEnabled NOTIFY pricingChanged)
    Q_PROPERTY(int maxReferences READ maxReferences NOTIFY pricingChanged)
    Q_PROPERTY(int estimatedBleedDpi READ estimatedBleedDpi NOTIFY bleedPreviewChanged)
    Q_PROPERTY(QString bleedTargetSummary READ bleedTargetSummary NOTIFY bleedPreviewChanged)

public:
    // The selection read for the bleed and edit workflows; the local bleed's worker, below this
    // class, holds one too, so the record itself lives with the worker.
    using CapturedSelection = tesk::desktop::CapturedSelection;
    using AgentDone = std::function<void(const QJsonObject&)>;

    // The storage folder defaults to "image-gen" in the program's data folder; tests
    // pass their own.
    ImageGenManager(CloudAccountClient* cloud, ImageGenHostHooks hooks, QObject* parent = nullptr,
                    const QString& storageDir = {});
    ~ImageGenManager() override;

    const ImageGenHostHooks& hooks() const { return hooks_; }

    // ---- state read by the views ---------------------------------------------------------
    QVariantList history() const { return history_; }
    ImageHistoryModel* historyModel() { return &historyModel_; }
    QVariantList referenceImages() const { return referenceImages_; }
    QStringList canvasPalette() const { return canvasPalette_; }
    bool useCanvasPalette() const { return useCanvasPalette_; }
    QString ratioMode() const { return ratioMode_; }
    QString canvasRatioLabel() const { return canvasRatioLabel_; }
    bool canvasRatioOutOfRange() const { return canvasRatioOutOfRange_; }
    bool hasSelection() const { return hasSelection_; }
    double selWidthMm() const { return selWidthMm_; }
    double selHeightMm() const { return selHeightMm_; }
    double canvasWidthMm() const { return canvasWidthMm_; }
    double canvasHeightMm() const { return canvasHeightMm_; }
    QString workMode() const { return workMode_; }
    double bleedMm() const { return options_.bleedMm; }
    bool bleedKeepOriginal() const { return options_.bleedKeepOriginal; }
    bool bleedCropMarks() const { return options_.bleedCropMarks; }
    bool bleedAutoPlace() const { return options_.bleedAutoPlace; }
    bool editAutoReplace() const { return options_.editAutoReplace; }
    int generateCount() const { return options_.generateCount; }
    bool transparentBackground() const { return transparentBackground_; }
    bool submitting() const { return submitting_; }
    bool polishing() const { return polishing_; }
    bool capturing() const { return capturing_; }
    bool placing() const { return placing_; }
    bool hasActiveJobs() const;
    double unitCostYuan() const;
    double baseUnitCostYuan() const;
    QString modelLabel() const;
    bool serviceEnabled() const;
    int maxReferences() const;
    int estimatedBleedDpi() const;
    QString bleedTargetSummary() const;
    double artboardWidthMm() const { return artboardWidthMm_; }
    double artboardHeightMm() const { return artboardHeightMm_; }

    void setUseCanvasPalette(bool value);
    void setRatioMode(const QString& value);
    void setWorkMode(const QString& value);
    void setBleedMm(double value);
    void setBleedKeepOriginal(bool value);
    void setBleedCropMarks(bool value);
    void setBleedAutoPlace(bool value);
    void setEditAutoReplace(bool value);
    void setGenerateCount(int value);
    void setTransparentBackground(bool value);

    QString storageDir() const { return storageDir_; }
    QString assetsDir() const { return assetsDir_; }
    QString refsDir() const { return refsDir_; }
    QString historyPath() const { return historyPath_; }
    const QTimer& jobPollTimer() const { return jobPollTimer_; }
    // The monotonic milliseconds that bound a picture's download tries; tests drive their own.
    void setClock(std::function<qint64()> nowMs) { nowMs_ = std::move(nowMs); }
    bool agentRequestPending() const { return agent_.active; }

    // ---- the views' actions --------------------------------------------------------------
    Q_INVOKABLE void refreshCanvasContext();
    Q_INVOKABLE void extractCanvasPalette();
    Q_INVOKABLE void clearCanvasPalette();
    Q_INVOKABLE void captureCanvasAsReference(bool selectedOnly);
    Q_INVOKABLE bool pasteReferenceFromClipboard(bool skipIfHasText = false);
    Q_INVOKABLE bool addReferenceFromFileUrl(const QString& urlOrPath, const QString& label = {});
    Q_INVOKABLE void pickReferenceFiles();
    Q_INVOKABLE void removeReferenceAt(int index);
    Q_INVOKABLE void clearReferences();
    Q_INVOKABLE void polishPrompt(const QString& rawPrompt);
    Q_INVOKABLE void generate(const QString& promptText);
    Q_INVOKABLE void editSelectedImage(const QString& instruction);
    Q_INVOKABLE void generateBleed(const QString& optionalHint = {});
    Q_INVOKABLE void placeToCanvas(const QString& localPath,
                                   const QString& mode = QStringLiteral("artboard_center"),
                                   bool embed = true);
    Q_INVOKABLE void applyEditResult(const QString& jobId, int itemIndex, bool replaceOriginal = true);
    Q_INVOKABLE void applyBleedResult(const QString& jobId, int itemIndex, bool keepOriginal = true,
                                      bool withCropMarks = false);
    Q_INVOKABLE void saveImageAs(const QString& localPath);
    Q_INVOKABLE void copyImageToClipboard(const QString& localPath);
    Q_INVOKABLE void deleteHistoryJob(const QString& jobId);
    Q_INVOKABLE void clearHistory();
    // The price of count images ("¥0.24"), and any yuan amount written the same way: rounded to
    // thousandths, two decimals unless the third one is needed ("¥0.10", "¥0.064").
    Q_INVOKABLE QString formatCostText(int count) const;
    Q_INVOKABLE static QString formatYuanText(double yuan);

    // ---- the agent's entries -------------------------------------------------------------
    void generateForAgent(const QString& prompt, double aspectWidthMm, double aspectHeightMm,
                          bool transparentBackground, const QString& placeMode, AgentDone done);
    void editSelectionForAgent(const QString& instruction, bool replaceOriginal, AgentDone done);
    void generateBleedForAgent(double bleedMm, const QString& hint, bool keepOriginal, bool cropMarks,
                               AgentDone done);
    void cancelAgentRequest();
    void completeAgentRequest(const QJsonObject& result, const QString& jobId);
    // Ends the pending request with this answer, whatever it names (its time-out).
    void endAgentRequest(const QJsonObject& result);
    // A failure the designer sees as an error toast (unless told otherwise) and the waiting agent
    // request receives as {ok false, error[, jobId]}.
    void failAgentRequest(const QString& message, const QString& jobId = {}, bool showToast = true);

    // ---- the job road, also driven by tests ----------------------------------------------
    void submitImageJob(const QString& jobKind, const QString& displayPrompt, const QString& prompt,
                        const QJsonArray& images, const QStringList& inputThumbs, const QString& canvasHint,
                        double aspectWidth, double aspectHeight, bool transparentBackground, bool usePalette,
                        int count, const QVariantMap& extra, const QString& mask);
    void pollActiveJobs();
    // polledIn: the client's session when the status was asked for; the reported balance is
    // that session's and is taken only while it is still the current one.
    void mergeJobStatus(const QJsonObject& job, quint64 polledIn);
    void downloadItemAsset(const QString& jobId, int itemIndex, const QString& assetId,
                           const QString& assetUrl);
    using CaptureDone =
        std::function<void(bool ok, const CapturedSelection& selection, const QString& error)>;
    void captureSelectionForWorkflow(double bleedMmForContour, CaptureDone done);
    // Starts the local bleed on its worker thread; the task's assets folder is filled here.
    void startLocalBleed(LocalBleedTask task);
    // Aligns a downloaded bleed result to the artwork, composes its full and ring pictures
    // beside the download, records them in the item and applies item 0 when the job asks.
    void finalizeBleedAsset(const QString& jobId, int itemIndex, const QString& localPath,
                            const QVariantMap& job);
    void loadHistory();
    void saveHistory();
    // Changes item itemIndex of the job at index in the history, then keeps and announces the
    // history; false, changing nothing, when the job or its item is not there.
    bool changeHistoryItem(int index, int itemIndex, const std::function<void(QVariantMap& item)>& change);

    // The agent's time-out in milliseconds; tests shorten it to drive the time-out on events.
    void setAgentTimeoutMs(int ms) { agentTimeoutMs_ = ms; }

    // The common entry of every reference: scaled to fit 1280 px, stored as a PNG in refs.
    bool addReferenceImage(const QImage& image, const QString& label);
    // The colours of a palette scan's "topColors" as #RRGGBB, near black and white left out.
    static QStringList paletteFromScan(const QVariantList& topColors);
    // "16:9" for a named ratio within 3 %, else "1.90:1" or "1:2.50"; empty for a side near 0.
    static QString aspectRatioLabel(double width, double height);

    static QString localPathFromUrlOrPath(const QString& text);
    static QString imageToDataUrl(const QString& path);
    // For pictures made here (the bleed's canvas and mask), which have no file to read back:
    // PNG keeps their transparency. A limit of 0 or less sends them at full size; empty when
    // there is nothing to encode.
    static QString imageToPngDataUrl(const QImage& image, int maxSide);

signals:
    void historyChanged();
    void referencesChanged();
    void canvasContextChanged();
    void bleedPreviewChanged();
    void optionsChanged();
    void busyChanged();
    void pricingChanged();
    void promptPolished(const QString& polishedPrompt);
    // The designer's request ended before it became a job (no login, nothing selected, the
    // service refused it or could not be reached): the text sent with it goes back to the
    // composer, which emptied its field when it sent it.
    void promptReturned(const QString& prompt);

private:
    // The options an agent request overrides and gives back, saved and restored as one unit.
    struct AgentOptions {
        double bleedMm = 3.0;
        bool bleedKeepOriginal = true;
        bool bleedCropMarks = false;
        bool bleedAutoPlace = true;
        bool editAutoReplace = false;
        int generateCount = 1;
    };
    // The single agent request that waits for an answer.
    struct ImageJobCallback {
        bool active = false;
        QString kind;
        QString jobId;
        AgentOptions saved;
        AgentDone callback;
    };

    void updateCanvasRatio();
    void handleCanvasCapture(bool selectedOnly, const QString& tempPath, const HostEvalOutcome& outcome);
    // What a bleed request copied from the options when it started, for its service route.
    struct BleedRequest {
        double bleedMm = 3.0;
        double effectiveBleedMm = 6.0;
        bool keepOriginal = true;
        bool cropMarks = false;
        bool autoPlace = true;
        int count = 1;
        bool fullFrame = true; // a plain opaque rectangle: the service extends the whole frame
        QString hint, sourcePath, canvasHint;
    };
    // The service routes of a bleed: the expanded canvas and its mask, sent as a "bleed" job.
    void submitServiceBleed(const CapturedSelection& selection, const BleedRequest& request);

    bool signedIn() const;
    // Pictures the service made for a job that no longer runs, whose files never arrived here
    // (the program was closed while they were being fetched): no status merge will fetch them.
    bool hasUnfetchedPictures() const;
    // Starts the download of each such picture of this account's jobs, unless it runs already.
    void resumeUnfetchedPictures(const QString& user);
    // then(connected) once the host link has answered: at once while the host is connected or
    // when there is none to reach, after the reconnect when one is under way or can be made.
    // Dropped when the manager is gone by then.
    void whenHostConnected(std::function<void(bool connected)> then);
    void toast(const QString& message, bool isError) const;
    void requestLogin() const;
    void setSubmitting(bool value);
    void setPlacing(bool value);
    int historyIndexOf(const QString& jobId) const;
    // The picture `itemIndex` of the stored job (empty when either is missing).
    static QVariantMap jobItem(const QVariantMap& job, int itemIndex);
    // A new picture file of this run's own in the reference folder, named after what it holds.
    QString newRefsPicturePath(const QString& prefix) const;
    bool agentBusy() const;
    // A request of this kind is the agent's: the agent waits for one of that kind whose job is
    // not known yet, and such a request binds to it (the agent's tools call the same roads).
    bool agentWaitsFor(const QString& kind) const;
    // Every request keeps, as it starts, the text it was sent with when it is the designer's
    // (none when it is the agent's), until it becomes a job. Whose it is can be read only then:
    // the agent's request may be stopped or time out before its capture or submission fails,
    // and its words are still not the designer's.
    void holdSentPrompt(const QString& kind, const QString& text);
    // The request ended without a job: the text it kept goes back to the composer, once, when
    // the composer is on the kind of work it was sent from (at once, or when it comes back).
    void returnSentPrompt();
    bool registerAgentRequest(const QString& kind, AgentDone done, const QString& timeoutText);
    void restoreAgentOptions();
    void handleSubmitReply(quint64 session, const QString& jobKind, const QString& displayPrompt,
                           const QStringList& inputThumbs, const QString& canvasHint,
                           bool transparentBackground, int count, const QVariantMap& extra, bool ok,
                           int httpStatus, const QString& message, const QJsonObject& json);
    // placeToCanvas for the picture of a job: its answer goes to the agent's request only when
    // that request waits for this job (a picture placed by hand names none, and any waiting
    // request takes it), so the picture of a job whose request has ended answers no later one.
    void placeJobPicture(const QString& localPath, const QString& mode, bool embed, const QString& jobId);
    void handleDownload(const QString& jobId, int itemIndex, const QString& assetId, bool ok, int httpStatus,
                        const QByteArray& body, const QString& contentType, const QString& error);
    void finishLocalBleed(const LocalBleedOutcome& outcome);
    // A download that brought no picture home: the item keeps the message, the designer sees
    // it as an error toast and a waiting agent request receives it.
    void failDownload(const QString& jobId, int itemIndex, const QString& message);
    // The tries of the pictures that found no service to answer end unfailed (the program
    // starts, or the account signs out): no tile says it is trying again, and the next tries,
    // once some come, have their whole patience.
    void forgetDownloadRetries();
    static void deleteJobFiles(const QVariantMap& job, const QString& storageDir);

    CloudAccountClient* cloud_ = nullptr;
    ImageGenHostHooks hooks_;
    QString storageDir_;
    QString assetsDir_;
    QString refsDir_;
    QString historyPath_;
    // False while the file on disk holds records this history could not read nor set aside:
    // saving would replace them, so the history is kept in memory only.
    bool historySavable_ = true;
    // True once the designer has been told that the history could not be saved; cleared by the
    // next save that succeeds, so a new run of failures is told again, and a job poll that saves
    // every few seconds does not repeat the same toast.
    bool historySaveFailureShown_ = false;
    QVariantList history_;
    ImageHistoryModel historyModel_;
    QVariantList referenceImages_;
    QStringList canvasPalette_;
    bool useCanvasPalette_ = false;
    QString ratioMode_ = QStringLiteral("auto");
    QString canvasRatioLabel_ = QStringLiteral("未读取画布");
    bool canvasRatioOutOfRange_ = false;
    bool hasSelection_ = false;
    double selWidthMm_ = 0;
    double selHeightMm_ = 0;
    double artboardWidthMm_ = 0;
    double artboardHeightMm_ = 0;
    double canvasWidthMm_ = 0;
    double canvasHeightMm_ = 0;
    QString workMode_ = QStringLiteral("create");
    AgentOptions options_;
    bool transparentBackground_ = false;
    bool submitting_ = false;
    bool polishing_ = false;
    bool capturing_ = false;
    bool placing_ = false;
    QTimer jobPollTimer_;
    QSet<QString> jobPollsInFlight_;
    QSet<QString> assetDownloadsInFlight_;
    // Downloads of each picture that found no service to answer them, since it last came home
    // or last failed for good.
    QHash<QString, int> assetDownloadsUnanswered_;
    // When the tries of each such picture end, in the clock's milliseconds: a service that takes
    // each request and never answers it must not keep a tile downloading for many minutes.
    QHash<QString, qint64> assetDownloadsGiveUpAt_;
    std::function<qint64()> nowMs_;
    ImageJobCallback agent_;
    struct SentPrompt {
        QString text;
        QString workMode;
    };
    SentPrompt sentPrompt_;
    // The text of a request that ended while the composer was on another kind of work.
    SentPrompt heldPrompt_;
    QTimer agentTimer_;
    int agentTimeoutMs_ = 150000;
};

} // namespace tesk::desktop
