#pragma once
// The simulated Illustrator as a child process, started with a document and the real plug-in,
// serving on the pipes of the caller's pipe folder.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace tesk::e2e {

class SimProcess {
public:
    // Writes the document description into workDir and starts the program (with any further
    // arguments); returns once the program reports that it serves (false when it did not start
    // or ended first).
    bool start(const nlohmann::json& document, const QString& workDir, const QStringList& moreArguments = {});
    // Ends the program as the user quitting Illustrator does.
    void stop();
    // Ends it without letting the plug-in shut down (a crash).
    void kill();
    ~SimProcess() { stop(); }

    QString output() const { return output_; }

private:
    QProcess process_;
    QString output_;
};

} // namespace tesk::e2e
