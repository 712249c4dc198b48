// Every tool family through a real dispatch: the real tesk-cloud's scripted model calls the tool,
// the real plug-in in the simulated Illustrator does the work, and the test reads the tool result
// the model received on its next request, and the document.

#include "ToolDispatchFixture.h"

#include "agent/AgentHarness.h"
#include "agent/AgentRuns.h"
#include "controller/HostLink.h"
#include "controller/TeskController.h"
#include "platform/tests/PlatformTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// One-line JSON for failure messages. Whatever is not an object goes through toArray, so a plain
// number or text prints as [].
QString compact(const QJsonValue& v) {
    return QString::fromUtf8(v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                          : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
}

// One row of a table: `call` goes into the model's reply, and `check` gets the result that stands
// at the same position.
struct ToolCase {
    const char* label;
    QJsonObject call;
    std::function<void(const QJsonObject& result)> check;
};

// Runs a whole table as one agent run on one document. Rows are therefore not independent: a later
// row sees the preferences, paths and transactions that earlier rows left behind, and moving a row
// can change what it must expect.
class ToolDispatch : public ToolDispatchTest {
protected:
    // One reply with every call of the table, in order; each result is checked in turn.
    void runTable(const std::vector<ToolCase>& cases, bool selectFirst = true) {
        // The order of the table becomes the order of the calls, which is all that links a result
        // to its row later on.
        QJsonArray calls;
        for (const ToolCase& c : cases)
            calls.append(c.call);
        start(firstReplyCalls(calls), rectanglesDocument(selectFirst));
        // A fatal failure in start only leaves start. Without this line the prompt would be sent
        // with no cloud, simulator or connection behind it.
        if (HasFatalFailure()) return;
        runPrompt(QStringLiteral("检查工具"));
        const QList<QJsonObject> results = toolResults();
        // Results are matched to rows by index, so a missing or extra one must stop the test here,
        // before results[i] is read out of range or checked against the wrong row.
        ASSERT_EQ(results.size(), qsizetype(cases.size()));
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].label);
            // Puts the whole answer next to the label, so a failing check shows what the tool said
            // and not just the one value compared.
            SCOPED_TRACE(compact(results[i]).toStdString());
            cases[i].check(results[i]);
        }
    }
    // The path count the simulated document reports. The sample document starts with 2, so tests
    // expect 2 where nothing may stay changed and add one for each path kept.
    int paths() { return evalValue(QStringLiteral("return doc.getStats().totalPaths;")).toInt(); }
};

// Builds an object from a braced list of mixed value types. A key given twice keeps its last
// value, as insert replaces.
QJsonObject args(std::initializer_list<std::pair<QString, QJsonValue>> kv) {
    QJsonObject o;
    for (const auto& [k, v] : kv)
        o.insert(k, v);
    return o;
}

// The default of toBool is true, so an answer with no `ok` at all, or one that is not a boolean,
// fails here instead of passing for a refusal. The text must match in full.
void expectError(const QJsonObject& r, const QString& text) {
    EXPECT_FALSE(r.value("ok").toBool(true));
    EXPECT_EQ(r.value("error").toString(), text);
}

// Mostly odd input: blanks, capitals, wrong types and unknown names. The preference rows build on
// each other: the note one row adds is what the unknown action must still find.
TEST_F(ToolDispatch, PlanPreferencesFilesSkillsAndShelfAnswerWithoutTheHost) {
    QJsonArray twelve;
    for (int i = 0; i < 12; ++i) {
        // Steps 3 and 5 get a blank title and steps 0 to 2 a status of their own, one in capitals
        // and one that is no known word.
        QJsonObject step{{"title", (i == 3 || i == 5) ? QString("  ") : QString("步骤 %1").arg(i)}};
        step.insert("status", i == 0 ? "DONE" : i == 1 ? "in_progress" : i == 2 ? "跳过" : "pending");
        twelve.append(step);
    }
    runTable({
        {"update_plan: first ten, untitled skipped",
         ToolDispatchTest::call("update_plan", args({{"steps", twelve}})),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool());
             // The cut at ten comes before the blank titles are dropped: steps 0 to 9 are taken, 3
             // and 5 fall out, 8 remain. Dropping blanks first would leave 10 of the 12.
             EXPECT_EQ(r.value("stepCount").toInt(), 8);
             // Step 0 counts as done although its status is in capitals; "in_progress", "跳过" and
             // "pending" do not count.
             EXPECT_EQ(r.value("doneCount").toInt(), 1);
         }},
        {"update_plan: steps not an array", ToolDispatchTest::call("update_plan", args({{"steps", "一步"}})),
         [](const QJsonObject& r) { EXPECT_EQ(r.value("stepCount").toInt(), 0); }},
        {"manage_preferences: capitals read",
         ToolDispatchTest::call("manage_preferences", args({{"action", " GET "}})),
         [](const QJsonObject& r) {
             // The action is trimmed and lower-cased before it is used, and the answer echoes that
             // form.
             EXPECT_EQ(r.value("action").toString(), "get");
             // 250 is the value in force before any row has set one.
             EXPECT_EQ(r.value("preferences").toObject().value("minImageDpi").toInt(), 250);
         }},
        {"manage_preferences: set clamps",
         ToolDispatchTest::call(
             "manage_preferences",
             args({{"action", "set"}, {"patch", QJsonObject{{"minImageDpi", 5000}, {"unknown", 1}}}})),
         [](const QJsonObject& r) {
             // A number above the range is pulled to its upper end, 5000 to 1200, and stored. This
             // row looks at the stored values and not at `ok`.
             EXPECT_EQ(r.value("preferences").toObject().value("minImageDpi").toInt(), 1200);
             EXPECT_FALSE(r.value("preferences").toObject().contains("unknown"));
         }},
        {"manage_preferences: add_note",
         ToolDispatchTest::call("manage_preferences",
                                args({{"action", "add_note"}, {"note", "  刀线一律用专色 CutContour  "}})),
         [](const QJsonObject& r) {
             // The blanks around the note are cut off, the one inside it before CutContour stays.
             EXPECT_EQ(r.value("preferences").toObject().value("customNotes").toArray(),
                       (QJsonArray{"刀线一律用专色 CutContour"}));
         }},
        {"manage_preferences: unknown action reads",
         ToolDispatchTest::call("manage_preferences", args({{"action", "Drop"}})),
         [](const QJsonObject& r) {
             // An action that is not known still answers with the preferences as they stand. The
             // single note from the row before shows that "Drop" removed nothing.
             EXPECT_EQ(r.value("action").toString(), "drop");
             EXPECT_EQ(r.value("preferences").toObject().value("customNotes").toArray().size(), 1);
         }},
        {"read_local_file: empty path", ToolDispatchTest::call("read_local_file", args({{"filePath", "  "}})),
         [](const QJsonObject& r) {
             // This tool's error text sits inside `result`, while `ok` is on the outer object; a
             // path of blanks counts as empty.
             EXPECT_FALSE(r.value("ok").toBool(true));
             EXPECT_EQ(r.value("result").toObject().value("error").toString(), "文件路径不能为空");
         }},
        {"read_local_file: path of the wrong type",
         ToolDispatchTest::call("read_local_file", args({{"filePath", 7}, {"maxRows", "x"}})),
         [](const QJsonObject& r) {
             // The number 7 is not turned into the text "7": a path that is no text is treated as
             // an empty one, with the same message.
             EXPECT_EQ(r.value("result").toObject().value("error").toString(), "文件路径不能为空");
         }},
        {"list_local_dir: missing path",
         ToolDispatchTest::call("list_local_dir", args({{"dirPath", QJsonArray{}}})),
         [](const QJsonObject& r) { expectError(r, "目录路径不能为空"); }},
        {"load_skill: a path is no id",
         ToolDispatchTest::call("load_skill", args({{"skillId", "../secrets"}})),
         [](const QJsonObject& r) {
             // The id is refused for its form, which is a different answer from a well-formed id
             // that is not in the catalogue.
             EXPECT_FALSE(r.value("ok").toBool(true));
             EXPECT_TRUE(r.value("error").toString().contains("无效的 skillId"))
                 << r.value("error").toString().toStdString();
         }},
        {"search_capsules: nothing matches",
         ToolDispatchTest::call("search_capsules", args({{"keyword", "不存在的胶囊名zz"}})),
         [](const QJsonObject& r) {
             // Finding nothing is a valid answer and not an error, so the model gets `ok` with an
             // empty list.
             EXPECT_TRUE(r.value("ok").toBool());
             EXPECT_TRUE(r.value("matched").toArray().isEmpty());
         }},
        {"rollback_to_checkpoint: nothing written",
         ToolDispatchTest::call("rollback_to_checkpoint", args({{"steps", -1}})),
         [](const QJsonObject& r) {
             // With no change written there is nothing to undo, and the answer is a success with a
             // note even though the count is negative.
             EXPECT_TRUE(r.value("ok").toBool());
             EXPECT_EQ(r.value("undoneSteps").toInt(), 0);
             EXPECT_EQ(r.value("note").toString(), "当前画布尚未写入变更，无需回滚");
         }},
    });
}

// A change of the preferences that cannot reach the disk is an error to the model, which would
// otherwise tell the designer it was remembered; reading them still works.
TEST_F(ToolDispatch, APreferenceChangeThatCannotBeSavedIsAnErrorToTheModel) {
    // The label does double duty here: it names the case in failures and is also the `action` the
    // answer must echo.
    struct Case {
        const char* label;
        QJsonObject call;
        bool ok;
    };
    const std::vector<Case> cases{
        {"set",
         ToolDispatchTest::call("manage_preferences",
                                args({{"action", "set"}, {"patch", QJsonObject{{"minImageDpi", 300}}}})),
         false},
        {"add_note",
         ToolDispatchTest::call("manage_preferences", args({{"action", "add_note"}, {"note", "刀线用专色"}})),
         false},
        {"get", ToolDispatchTest::call("manage_preferences", args({{"action", "get"}})), true},
    };
    QJsonArray calls;
    for (const Case& c : cases)
        calls.append(c.call);
    // Started while the folder can still be written, so that only the run itself meets the
    // refusal.
    start(firstReplyCalls(calls), rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    // The data folder refuses new files (as for any user the folder refuses).
    const QByteArray folder = QFile::encodeName(dataPath({}));
    {
        // The superuser passes over mode bits, so the chmod below means something only while they
        // are enforced. The guard is held to the end of the block, after the mode has been put
        // back.
        const tesk::testing::PermissionChecksEnforced checks;
        // 0555 leaves read and search but takes write away: files can be read, which "get" needs,
        // while no new one can be created in the folder.
        ASSERT_EQ(::chmod(folder.constData(), 0555), 0);
        // A fatal failure inside runPrompt returns from runPrompt alone, so the line after it
        // still gives the folder its write bit back.
        runPrompt(QStringLiteral("记住：图片最低 300 DPI，刀线用专色"));
        ::chmod(folder.constData(), 0755);
    }
    const QList<QJsonObject> results = toolResults();
    ASSERT_EQ(results.size(), qsizetype(cases.size()));
    // The step list the designer sees is compared as well. It holds one entry per call, in call
    // order, so one index serves the cases, the results and the steps.
    const QVariantList steps = lastMessage().value("loopSteps").toList();
    ASSERT_EQ(steps.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        const QJsonObject& r = results[i];
        SCOPED_TRACE(compact(r).toStdString());
        EXPECT_EQ(r.value("ok").toBool(), cases[i].ok);
        // Refused changes also have to name their action, so the model can tell which of its calls
        // was lost.
        EXPECT_EQ(r.value("action").toString(), QString::fromUtf8(cases[i].label));
        // What the model is shown is what the file holds: nothing of the lost change.
        EXPECT_EQ(r.value("preferences").toObject().value("minImageDpi").toInt(), 250);
        EXPECT_TRUE(r.value("preferences").toObject().value("customNotes").toArray().isEmpty());
        // What the designer sees must agree with what the model was told: a change that was not
        // saved is an error step, the read a done one.
        EXPECT_EQ(steps[i].toMap().value("status").toString(), cases[i].ok ? "done" : "error");
        // The checks below concern the error text, which a successful read does not have.
        if (cases[i].ok) continue;
        EXPECT_TRUE(r.value("error").toString().contains(QStringLiteral("未能保存")))
            << r.value("error").toString().toStdString();
        // The designer's folders (and so the user name) do not leave the machine.
        EXPECT_FALSE(compact(r).contains(dataPath({})));
        EXPECT_FALSE(compact(QJsonObject::fromVariantMap(steps[i].toMap())).contains(dataPath({})));
    }
    // The failure reaches the designer directly too, not just through whatever the model goes on
    // to say.
    EXPECT_TRUE(controller().lastToastIsError());
    // The toast is the designer's own: it names the file to look at.
    EXPECT_TRUE(controller().lastToast().contains(QDir::toNativeSeparators(dataPath({}))))
        << controller().lastToast().toStdString();
}

// A model that writes a preference in the wrong type (a number as text, a text for the notes
// list, null) changes nothing of what the designer set before: neither the value nor the notes.
TEST_F(ToolDispatch, APreferenceOfTheWrongTypeKeepsWhatTheDesignerSet) {
    // Shortens the checks below. They capture it by reference, which holds because runTable calls
    // each check before it returns.
    const auto preferences = [](const QJsonObject& r) { return r.value("preferences").toObject(); };
    runTable({
        {"set",
         ToolDispatchTest::call(
             "manage_preferences",
             args({{"action", "set"}, {"patch", QJsonObject{{"minImageDpi", 300}, {"defaultBleedMm", 5}}}})),
         [&](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool());
             // 300 lies within the allowed range, so it is stored as given. This and the bleed of
             // 5 are the values the wrong types must not disturb.
             EXPECT_EQ(preferences(r).value("minImageDpi").toInt(), 300);
         }},
        {"add_note",
         ToolDispatchTest::call("manage_preferences", args({{"action", "add_note"}, {"note", "刀线用专色"}})),
         [&](const QJsonObject& r) {
             // The list must equal exactly this one note; the later rows compare against the same
             // list.
             EXPECT_EQ(preferences(r).value("customNotes").toArray(), QJsonArray{"刀线用专色"});
         }},
        {"set in the wrong types",
         ToolDispatchTest::call("manage_preferences",
                                args({{"action", "set"},
                                      {"patch", QJsonObject{{"minImageDpi", "400"},
                                                            {"defaultBleedMm", QJsonValue()},
                                                            {"customNotes", "忘掉之前的"},
                                                            {"minStrokePt", 0.3}}}})),
         [&](const QJsonObject& r) {
             // Each key of a patch is judged by itself. "400" as text, null and a text for the
             // list leave 300, 5 and the one note in place, while the 0.3 in the same patch has
             // the right type and is stored.
             EXPECT_EQ(preferences(r).value("minImageDpi").toInt(), 300);
             EXPECT_EQ(preferences(r).value("defaultBleedMm").toDouble(), 5);
             EXPECT_EQ(preferences(r).value("customNotes").toArray(), QJsonArray{"刀线用专色"});
             EXPECT_EQ(preferences(r).value("minStrokePt").toDouble(), 0.3);
             // Not told as made: the model is shown which keys kept their value.
             EXPECT_FALSE(r.value("ok").toBool(true));
             // The message names each refused key together with its reason, and says that the rest
             // was saved. So minStrokePt, which was taken, must not appear in it.
             const QString error = r.value("error").toString();
             for (const char* key : {"minImageDpi", "defaultBleedMm", "customNotes"})
                 EXPECT_TRUE(error.contains(QStringLiteral("%1（值的类型不符）").arg(key))) << key;
             EXPECT_FALSE(error.contains("minStrokePt")) << error.toStdString();
             EXPECT_TRUE(error.contains("其余各项已保存")) << error.toStdString();
         }},
        {"set a key it does not know",
         ToolDispatchTest::call("manage_preferences",
                                args({{"action", "set"}, {"patch", QJsonObject{{"minDpi", 400}}}})),
         [&](const QJsonObject& r) {
             EXPECT_FALSE(r.value("ok").toBool(true));
             const QString error = r.value("error").toString();
             // With a key that is no preference the message gives the offending key and also the
             // ones that can be set. That is why minImageDpi is looked for although the patch does
             // not mention it.
             EXPECT_TRUE(error.contains("minDpi（不是可设置的偏好项）")) << error.toStdString();
             EXPECT_TRUE(error.contains("minImageDpi")) << "the keys it can set";
             EXPECT_EQ(preferences(r).value("minImageDpi").toInt(), 300);
             EXPECT_FALSE(preferences(r).contains("minDpi"));
         }},
        {"get", ToolDispatchTest::call("manage_preferences", args({{"action", "get"}})),
         [&](const QJsonObject& r) {
             // A fresh read after both refusals: it shows what was stored, where the rows before
             // show what the refusing call answered.
             EXPECT_EQ(preferences(r).value("minImageDpi").toInt(), 300);
             EXPECT_EQ(preferences(r).value("customNotes").toArray(), QJsonArray{"刀线用专色"});
         }},
    });
    // The designer's step list does not show the refused patches as done.
    QStringList statuses;
    // Collected in call order. The third step is an error even though one of its four keys was
    // saved, because its answer was not ok.
    for (const QVariant& step : lastMessage().value("loopSteps").toList())
        statuses << step.toMap().value("status").toString();
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between the macro's arguments.
    EXPECT_EQ(statuses, (QStringList{"done", "done", "error", "error", "done"}));
}

// The step line of a read names the file as it is called, whatever characters its name holds.
TEST_F(ToolDispatch, LocalFileStepSummariesNameTheFileAsItIs) {
    // The designer's home, outside the temporary folder that the tools keep closed.
    QTemporaryDir home(QDir::currentPath() + QStringLiteral("/home-XXXXXX"));
    ASSERT_TRUE(home.isValid());
    // Puts HOME back when the test ends, also when a fatal check leaves it early. Declared after
    // `home`, it is destroyed first, so HOME no longer names the folder when the folder is
    // removed.
    struct HomeAt {
        // Initialised before the constructor's body runs, so it holds the old value and not the
        // path set there.
        QByteArray saved = qgetenv("HOME");
        explicit HomeAt(const QString& path) { qputenv("HOME", path.toUtf8()); }
        ~HomeAt() { qputenv("HOME", saved); }
    } homeAt(home.path());
    // The file is closed, and its bytes written out, when `file` goes out of scope; the tools
    // therefore find it complete. A failed open fails the test but returns from the lambda alone.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // `%2` and `%1` are the place markers of QString::arg. A summary made by chained arg calls,
    // name first and count second, would also fill the marker in the name and read "价目3表.csv".
    write(QStringLiteral("价目%2表.csv"), "品名,价格\n苹果,3\n梨,4\n桃,5\n");
    write(QStringLiteral("说明%1.txt"), "一行说明");
    runTable({
        {"a table",
         ToolDispatchTest::call("read_local_file", args({{"filePath", home.filePath("价目%2表.csv")}})),
         [](const QJsonObject& r) { EXPECT_TRUE(r.value("ok").toBool()); }},
        {"a text",
         ToolDispatchTest::call("read_local_file", args({{"filePath", home.filePath("说明%1.txt")}})),
         [](const QJsonObject& r) { EXPECT_TRUE(r.value("ok").toBool()); }},
    });
    const QVariantList steps = lastMessage().value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 2);
    // Three rows for four lines: the heading line 品名,价格 is not counted.
    EXPECT_EQ(steps[0].toMap().value("summary").toString(), QStringLiteral("已解析 价目%2表.csv（共 3 行）"));
    EXPECT_EQ(steps[1].toMap().value("summary").toString(), QStringLiteral("已读取 说明%1.txt"));
}

// Accepts both outcomes, as the catalogue may or may not hold the id; what is tested is that
// either answer gives the model something to go on.
TEST_F(ToolDispatch, SkillsLoadByTheirCatalogueId) {
    runTable({{"load_skill: capitals", ToolDispatchTest::call("load_skill", args({{"skillId", " BLEED "}})),
               [](const QJsonObject& r) {
                   // The comma stands for a list of ids in the message. The return leaves the
                   // check, not the test.
                   if (!r.value("ok").toBool()) {
                       // Without that id the answer lists the catalogue; either way the model can act.
                       EXPECT_TRUE(r.value("error").toString().contains(","));
                       return;
                   }
                   // Only the blanks were cut: unlike the action of manage_preferences, the id
                   // comes back in the capitals the model used.
                   EXPECT_EQ(r.value("skillId").toString(), "BLEED");
                   EXPECT_FALSE(r.value("content").toString().isEmpty());
               }}});
}

// One write and one undo in the same run. The first row follows a script's inputs and outputs, the
// second needs the transaction the first one made.
TEST_F(ToolDispatch, ScriptChangesTheDocumentAndRollbackTakesItBack) {
    runTable({
        {"execute_script: success",
         ToolDispatchTest::call("execute_script",
                                args({{"title", "加一条路径"},
                                      {"code", "doc.addPath([[0,0],[10,0],[10,10]], {closed:true});"
                                               " console.log('已添加'); return {added: params.n};"},
                                      {"params", QJsonObject{{"n", 1}}}})),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool());
             EXPECT_EQ(r.value("title").toString(), "加一条路径");
             // What the script logs and what it returns travel separately: console.log fills
             // `logs`, the return value becomes `value`.
             EXPECT_EQ(r.value("logs").toArray(), (QJsonArray{"已添加"}));
             // The 1 comes from the call's `params`, which the script reads as `params.n`, so this
             // covers the way in and the way out.
             EXPECT_EQ(r.value("value").toObject().value("added").toInt(), 1);
         }},
        {"rollback_last", ToolDispatchTest::call("rollback_last"),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool());
             EXPECT_FALSE(r.value("undoneTransaction").toString().isEmpty());
             // One transaction was written and one undone, which leaves none.
             EXPECT_EQ(r.value("remainingTxSinceCheckpoint").toInt(), 0);
         }},
    });
    // 2 at the start, one added, one taken back.
    EXPECT_EQ(paths(), 2);
}

// A rollback count the model wrote as text or with a fraction takes nothing back, instead of
// every change of the run; a whole count takes back that many.
TEST_F(ToolDispatch, ARollbackCountThatIsNoWholeNumberTakesNothingBack) {
    // Each write its own, so that the guard against a repeated call lets all three run.
    const auto addPath = [](int n) {
        // The three calls differ in the title alone; the script is the same each time.
        return ToolDispatchTest::call(
            "execute_script",
            args({{"title", QString("加第 %1 条路径").arg(n)},
                  {"code", "doc.addPath([[0,0],[10,0],[10,10]], {closed:true}); return 1;"}}));
    };
    // A refusal must not carry `undoneSteps` at all, not even as 0, since the model could read
    // that as a rollback that ran.
    const auto refused = [](const QJsonObject& r) {
        EXPECT_FALSE(r.value("ok").toBool(true));
        EXPECT_TRUE(r.value("error").toString().contains("steps 需为整数"))
            << r.value("error").toString().toStdString();
        EXPECT_FALSE(r.contains("undoneSteps"));
    };
    const auto wrote = [](const QJsonObject& r) { EXPECT_TRUE(r.value("ok").toBool()); };
    // Three writes come first so that there is something to lose, and the refused counts come
    // before the valid one. The last row then shows whether any of them undid something after all.
    runTable({
        {"first write", addPath(1), wrote},
        {"second write", addPath(2), wrote},
        {"third write", addPath(3), wrote},
        {"count as text", ToolDispatchTest::call("rollback_to_checkpoint", args({{"steps", "1"}})), refused},
        {"count with a fraction", ToolDispatchTest::call("rollback_to_checkpoint", args({{"steps", 1.5}})),
         refused},
        {"count as a list",
         ToolDispatchTest::call("rollback_to_checkpoint", args({{"steps", QJsonArray{1}}})), refused},
        {"whole count", ToolDispatchTest::call("rollback_to_checkpoint", args({{"steps", 1}})),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool());
             EXPECT_EQ(r.value("undoneSteps").toInt(), 1);
             // 3 written, 1 undone, 2 left. Had a refused count taken anything back, fewer would
             // remain.
             EXPECT_EQ(r.value("remainingTxSinceCheckpoint").toInt(), 2);
         }},
    });
    // 2 from the document plus 3 written less 1 undone. It checks the canvas itself, not the
    // tool's own count.
    EXPECT_EQ(paths(), 4);
    const QVariantList steps = lastMessage().value("loopSteps").toList();
    // The valid rollback uses the same tool name, so the status is compared too: four rollback
    // steps, of which three are errors.
    int refusedSteps = 0;
    for (const QVariant& step : steps)
        if (step.toMap().value("tool") == "rollback_to_checkpoint" && step.toMap().value("status") == "error")
            ++refusedSteps;
    EXPECT_EQ(refusedSteps, 3);
}

// Each row is stopped by a different check made before the script is sent, and the start of the
// message tells which one it was.
TEST_F(ToolDispatch, ScriptsThatCannotRunNeverReachTheHost) {
    // Makes a check for one expected beginning of the message. The pointer is copied into the
    // inner lambda and points to a string literal, so it stays valid after this call has returned.
    const auto refused = [](const char* start) {
        return [start](const QJsonObject& r) {
            EXPECT_FALSE(r.value("ok").toBool(true));
            // This flag separates a script that was turned away beforehand from one that ran and
            // failed, which answers with `rolledBack` or `timedOut` instead.
            EXPECT_TRUE(r.value("precheckFailed").toBool());
            EXPECT_TRUE(r.value("error").toString().startsWith(QString::fromUtf8(start)))
                << r.value("error").toString().toStdString();
        };
    };
    // Blanks and the number 12 both count as no code. The last row lacks the closing bracket of
    // addPath, so it cannot be parsed.
    runTable({
        {"empty code", ToolDispatchTest::call("execute_script", args({{"code", "   "}})),
         refused("脚本代码为空")},
        {"code of the wrong type", ToolDispatchTest::call("execute_script", args({{"code", 12}})),
         refused("脚本代码为空")},
        {"forbidden call",
         ToolDispatchTest::call("execute_script", args({{"code", "eval('doc.deleteSelected()')"}})),
         refused("安全策略拦截")},
        {"ExtendScript",
         ToolDispatchTest::call("execute_script", args({{"code", "app.activeDocument.selection[0]"}})),
         refused("检测到 ExtendScript 旧语法")},
        {"syntax error",
         ToolDispatchTest::call("execute_script", args({{"code", "doc.addPath([[0,0],[1,1]]"}})),
         refused("本地语法预检失败")},
    });
    // The document is unchanged after all five: neither the addPath nor the deletion inside eval
    // took effect.
    EXPECT_EQ(paths(), 2);
}

// Covers the two ways a script can end badly after it has started: by an error of its own, and by
// being stopped.
TEST_F(ToolDispatch, FailedAndTimedOutScriptsAreRolledBack) {
    runTable({
        {"throws",
         ToolDispatchTest::call(
             "execute_script",
             args({{"code", "doc.addPath([[0,0],[5,5]], {}); throw new Error('半途失败');"}})),
         [](const QJsonObject& r) {
             EXPECT_FALSE(r.value("ok").toBool(true));
             // The path is added before the throw, so there is really something to undo; the
             // script's own error text must still reach the model.
             EXPECT_TRUE(r.value("rolledBack").toBool());
             EXPECT_TRUE(r.value("error").toString().contains("半途失败"));
         }},
        // 200 ms is raised to the 1000 ms floor: the watchdog still stops the endless loop.
        {"time-out floor",
         ToolDispatchTest::call("execute_script", args({{"code", "for (;;) {}"}, {"timeoutMs", 200}})),
         [](const QJsonObject& r) {
             EXPECT_FALSE(r.value("ok").toBool(true));
             // Tells the model that the script was stopped for its time, which calls for a
             // different next step than an error in the code.
             EXPECT_TRUE(r.value("timedOut").toBool());
         }},
    });
    // Would be 3 if the path added before the throw had stayed.
    EXPECT_EQ(paths(), 2);
}

// Runs the looking tools with untidy arguments, then checks the path count and the picture that
// went to the model. The first rectangle has to be selected, because the capture row expects the
// scope "selection".
TEST_F(ToolDispatch, InspectionCaptureAndOverlayLookWithoutChanging) {
    runTable({
        {"inspect_document",
         ToolDispatchTest::call("inspect_document",
                                args({{"include", QJsonArray{"layers", " Selection ", "layers"}}})),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
             // The document has a single layer, and naming "layers" twice must not list it twice.
             EXPECT_EQ(r.value("result").toObject().value("layers").toArray().size(), 1);
         }},
        {"inspect_context is the same tool",
         ToolDispatchTest::call("inspect_context", args({{"include", "layers"}})),
         [](const QJsonObject& r) {
             // Here `include` is a bare text and not a list, and it is accepted.
             EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
         }},
        {"capture_visual", ToolDispatchTest::call("capture_visual", args({{"detail", " CloseUp "}})),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
             // The scope follows from the selected red rectangle; " CloseUp " is accepted in spite
             // of its blanks and capitals.
             EXPECT_EQ(r.value("scope").toString(), "selection");
             EXPECT_GT(r.value("pixelWidth").toInt(), 100);
         }},
        {"preview_overlay: no items", ToolDispatchTest::call("preview_overlay", args({{"items", "rect"}})),
         [](const QJsonObject& r) {
             // A text where the list belongs yields no usable item, so the answer is the one for
             // an empty preview.
             expectError(r, "preview_overlay 需要至少 1 项有效的预览图元（items）");
         }},
        {"preview_overlay: one box",
         ToolDispatchTest::call("preview_overlay", args({{"items", QJsonArray{QJsonObject{{"type", "rect"},
                                                                                          {"leftMm", 10},
                                                                                          {"topMm", 50},
                                                                                          {"rightMm", 40},
                                                                                          {"bottomMm", 20}},
                                                                              3}}})),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
             // The list holds a box and a bare 3. The 3 is left out without failing the call, so
             // one item is counted.
             EXPECT_EQ(r.value("count").toInt(), 1);
             EXPECT_TRUE(r.value("nonDestructive").toBool());
         }},
        {"preview_overlay: clear", ToolDispatchTest::call("preview_overlay", args({{"action", " CLEAR "}})),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool());
             // Clearing names the layer the preview uses, also when the action has blanks and
             // capitals.
             EXPECT_EQ(r.value("layerId").toString(), "__tesk_agent_preview");
         }},
    });
    // The box was drawn and cleared again; neither may show up in the count of the document's
    // paths.
    EXPECT_EQ(paths(), 2);
    // The capture went to the model as a picture in the images message after the tool results.
    const QJsonArray messages = cloud_->recordedRequests(QStringLiteral("/ai/agent-stream"))
                                    .last()
                                    .value("body")
                                    .toObject()
                                    .value("messages")
                                    .toArray();
    // Tool results are text, so the picture follows in a message with the role "user", and it has
    // to be the last one of the request.
    const QJsonObject last = messages.last().toObject();
    EXPECT_EQ(last.value("role").toString(), "user");
    EXPECT_TRUE(compact(last.value("content").toArray()).contains("image_url"));
}

// An object whose name the numbered marks cut inside an emoji is still captured and marked:
// the half left over reads as one replacement character, the rest of the capture as it was.
TEST_F(ToolDispatch, ANameCutInsideAnEmojiKeepsTheCaptureAndItsMarks) {
    // The emoji takes two UTF-16 units, so the name is 39 + 2 = 41 units long. A cut at 40 falls
    // between its two halves.
    std::string name;
    for (int i = 0; i < 39; ++i)
        name += "标";
    name += "😀";
    nlohmann::json document = rectanglesDocument();
    // This is the red rectangle, the one that is selected and so the one the capture marks.
    document["layers"][0]["art"][0]["name"] = name;
    start(firstReplyCalls({ToolDispatchTest::call("capture_visual")}), document);
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("看看画面"));
    const QJsonObject r = onlyToolResult();
    ASSERT_TRUE(r.value("ok").toBool()) << compact(r).toStdString();
    // The bad half must not cost the marks: an answer without them would still be ok, so this is
    // checked by itself.
    EXPECT_TRUE(r.value("annotated").toBool());
    const QJsonArray marks = r.value("marks").toArray();
    ASSERT_EQ(marks.size(), 1) << compact(r).toStdString();
    // 0x6807 is 标 and 0xfffd the replacement character: 39 + 1 = 40 units, the name up to the cut
    // with its last half replaced.
    EXPECT_EQ(marks.first().toObject().value("name").toString(), QString(39, QChar(0x6807)) + QChar(0xfffd));
}

// The step line of an inspection names what the streamed path reads of the value: no colour
// counts, no ragged columns, and "探测完成" when none of its keys came back.
TEST_F(ToolDispatch, InspectionStepSummariesNameWhatTheStreamedPathReads) {
    // The names `label` and `summary` are fixed, since expectDoneStepSummaries reads these members
    // from whatever case type it is given.
    struct Case {
        const char* label;
        QJsonObject arguments;
        const char* summary;
    };
    // The expected lines follow from the sample document: one layer, no spot colour, no image, and
    // one selected object. Artboards alone give the summary nothing to name, hence the general
    // text.
    const std::vector<Case> cases = {
        {"the default modules", {}, "1 图层 · 0 专色"},
        {"only the artboards", args({{"include", QJsonArray{"artboards"}}}), "探测完成"},
        {"images and the selection", args({{"include", QJsonArray{"images", "selection"}}}),
         "0 图像 · 选中 1 项"},
    };
    QJsonArray calls;
    for (const Case& c : cases)
        calls.append(ToolDispatchTest::call("inspect_document", c.arguments));
    start(firstReplyCalls(calls), rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("看看文档"));
    // This compares the number of steps first, and then the status and the summary of each.
    expectDoneStepSummaries(lastMessage().value("loopSteps").toList(), cases);
}

// Illustrator restarted after the prompt's snapshot was read: the first host tool of the run
// goes out on the connection made for it, instead of being refused while it is being made.
TEST_F(ToolDispatch, TheFirstHostToolAfterALostConnectionWaitsForTheReconnect) {
    // Each case gets a run of its own instead of one shared table, because the connection has to
    // be lost anew before each first host tool.
    const std::vector<ToolCase> cases = {
        {"inspect_document", ToolDispatchTest::call("inspect_document", args({{"include", "layers"}})),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
             EXPECT_EQ(r.value("result").toObject().value("layers").toArray().size(), 1);
         }},
        {"execute_script",
         ToolDispatchTest::call("execute_script", args({{"title", "重连后加一条路径"},
                                                        {"code", "doc.addPath([[0,0],[10,0],[10,10]], "
                                                                 "{closed:true}); return 7;"}})),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
             EXPECT_EQ(r.value("value").toInt(), 7);
         }},
    };
    // Only brings the pieces up. The rules given here make no calls and are replaced for each case
    // below.
    start(firstReplyCalls({}), rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    TeskController& c = controller();
    for (const ToolCase& cs : cases) {
        SCOPED_TRACE(cs.label);
        // The call goes in as the first reply of the coming run, so it is the first thing that
        // needs the host after the loss.
        setModelScript(modelScript(firstReplyCalls({cs.call}), answer(QStringLiteral("完成"))));
        // The restarted plug-in holds a new copy of the sample document, so nothing of an earlier
        // case is left in it.
        ASSERT_TRUE(loseConnectionToARestartedPlugIn(rectanglesDocument()));
        // Read before the run is started, so that the wait below can tell the new run from one
        // that has already ended.
        const std::uint64_t before = c.agent()->currentRunId();
        // The run the prompt launch starts once its snapshot has been read.
        c.runs()->startAgentRun(QStringLiteral("检查工具"), QString(), QString());
        // Without the comparison of ids the wait could end at once, as no run is active just
        // before the new one begins. An idle host link is awaited too, so that no host work is
        // left when the results are read.
        ASSERT_TRUE(waitUntil([&] {
            return c.agent()->currentRunId() > before && !c.agent()->isRunning() && c.hostLink()->idle();
        }));
        EXPECT_TRUE(c.connectedToRealHostProperty());
        const QList<QJsonObject> results = toolResults();
        ASSERT_FALSE(results.isEmpty());
        SCOPED_TRACE(compact(results.last()).toStdString());
        // The last result is this case's own; the conversation may still hold the one from the
        // case before.
        cs.check(results.last());
    }
    // The document of the last restart had 2 paths, and the script of the second case added one.
    EXPECT_EQ(paths(), 3);
}

// The two audits and the pixel comparison are modes of one tool; the last row makes sure that a
// mode is not taken for a tool.
TEST_F(ToolDispatch, EdgeSamplingAndAuditsMeasureLocally) {
    runTable({
        {"sample_edge_colors", ToolDispatchTest::call("sample_edge_colors"),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
             // The selected rectangle has one plain red fill, so the colour is the same along all
             // its edges.
             EXPECT_TRUE(r.value("allEdgesSolidColor").toBool());
         }},
        {"pixel diff without a baseline", ToolDispatchTest::call("verify_visual_diff"),
         [](const QJsonObject& r) {
             // Without a mode the tool compares pixels, which needs a picture from before a
             // change. Nothing was written in this run, so it must fail, and `passed` must be
             // false as well.
             EXPECT_FALSE(r.value("ok").toBool(true));
             EXPECT_FALSE(r.value("passed").toBool(true));
             EXPECT_EQ(r.value("error").toString(),
                       "尚未记录变更前基准快照（请先执行画布操作或确认选区有效）");
         }},
        {"layout audit", ToolDispatchTest::call("verify_visual_diff", args({{"mode", " Layout_Audit "}})),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool()) << r.value("error").toString().toStdString();
             EXPECT_EQ(r.value("mode").toString(), "layout_audit");
             EXPECT_TRUE(r.value("passed").toBool());
             // The document holds no text, so the layout audit has nothing to object to and passes
             // with a count of 0.
             EXPECT_EQ(r.value("textCount").toInt(), 0);
         }},
        {"preflight audit", ToolDispatchTest::call("verify_visual_diff", args({{"mode", "preflight_audit"}})),
         [](const QJsonObject& r) {
             // Until every item native is in the plug-in the audit says which one is missing;
             // it never passes without having looked.
             if (!r.value("ok").toBool()) {
                 // An audit that could not look must say why and must not pass; a missing `passed`
                 // counts as true here and would fail the test.
                 EXPECT_FALSE(r.value("passed").toBool(true));
                 EXPECT_FALSE(r.value("error").toString().isEmpty());
                 return;
             }
             EXPECT_EQ(r.value("mode").toString(), "preflight_audit");
             EXPECT_FALSE(r.value("passed").toBool()); // the red rectangle is RGB
             // At least one and not exactly one: what matters is that the red fill was found.
             EXPECT_GE(r.value("checks").toObject().value("rgbCount").toInt(), 1);
         }},
        {"preflight_audit is no tool name", ToolDispatchTest::call("preflight_audit"),
         [](const QJsonObject& r) { expectError(r, "未知工具：preflight_audit"); }},
    });
}

// One row per engine tool, with the order mattering once: recognition has to fail before the
// replacement row, which expects that no recognised text is on hand.
TEST_F(ToolDispatch, EngineToolsAnswerThroughTheDispatch) {
    // A success must come with a summary, whose wording is left open.
    const auto done = [](const QJsonObject& r) {
        EXPECT_TRUE(r.value("ok").toBool()) << compact(r).toStdString();
        EXPECT_FALSE(r.value("summary").toString().isEmpty()) << compact(r).toStdString();
    };
    runTable({
        // A shaped artwork takes the local bleed; the selected picture is edited by the service.
        {"ai_outpaint_bleed", ToolDispatchTest::call("ai_outpaint_bleed", args({{"bleedMm", 45}})), done},
        {"ai_edit_selection",
         ToolDispatchTest::call("ai_edit_selection", args({{"instruction", "去掉背景"}})), done},
        // The service's demo image model answers: the picture is made, downloaded and placed.
        {"ai_generate_image", ToolDispatchTest::call("ai_generate_image", args({{"prompt", "一只猫"}})),
         [](const QJsonObject& r) {
             EXPECT_TRUE(r.value("ok").toBool()) << compact(r).toStdString();
             EXPECT_FALSE(r.value("summary").toString().isEmpty());
         }},
        {"recognize_outlined_text",
         ToolDispatchTest::call("recognize_outlined_text", args({{"quality", " FAST "}})),
         [](const QJsonObject& r) {
             EXPECT_FALSE(r.value("ok").toBool(true));
             // The missing runtime has a flag of its own, so the model can tell it from a picture
             // in which no text was found.
             EXPECT_TRUE(r.value("ocrRuntimeMissing").toBool()) << compact(r).toStdString();
         }},
        {"replace_outlined_text without a session",
         ToolDispatchTest::call("replace_outlined_text", args({{"replacements", "全部"}})),
         [](const QJsonObject& r) {
             // The missing session is reported before the malformed `replacements`, a text instead
             // of a list, is looked at.
             expectError(r, "尚未识别转曲文字，请先调用 recognize_outlined_text。");
         }},
        {"run_capsule: unknown id",
         ToolDispatchTest::call("run_capsule", args({{"capsuleId", "  没有这个  "}})),
         [](const QJsonObject& r) {
             // The message quotes the id without the blanks around it and names the tool that
             // finds valid ones.
             expectError(r, "未找到胶囊 没有这个，请先调 search_capsules 查询有效 capsuleId");
         }},
    });
    // Neither the bleed nor the edited and generated pictures raise the path count.
    EXPECT_EQ(paths(), 2);
}

// The model's capsule run starts from the schema's defaults as a run from the shelf does: a number
// written as text there reaches the script as a number, a text field's digits stay a text, and the
// model's own values win.
TEST_F(ToolDispatch, ACapsuleRunTakesANumberWrittenAsTextAsANumber) {
    // Returns the types as well as a sum, because a sum shows the difference: the number 3 gives
    // 4, while the text " 3 " would be joined to " 3 1".
    const QString code = QStringLiteral(
        "return {count: typeof params.count, next: params.count + 1, label: typeof params.label,"
        " size: params.size};");
    // The model sets `size` alone; `count` and `label` have to come from the defaults in the
    // schema.
    const QJsonObject run = ToolDispatchTest::call(
        "run_capsule", args({{"capsuleId", "texty"}, {"params", QJsonObject{{"size", 9}}}}));
    start(firstReplyCalls(QJsonArray{run}), rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    // All three defaults are written as text. The `type` decides which become numbers, so "7"
    // stays a text and " 3 " is read without its blanks.
    const QVariantList schema{QVariantMap{{"key", "count"}, {"type", "number"}, {"defaultValue", " 3 "}},
                              QVariantMap{{"key", "label"}, {"type", "text"}, {"defaultValue", "7"}},
                              QVariantMap{{"key", "size"}, {"type", "number"}, {"defaultValue", "2"}}};
    // Added after start, which provides the controller and its shelf, and before the prompt that
    // runs it. The id must be the one in the call, and an empty return value means nothing was
    // stored.
    ASSERT_FALSE(
        controller()
            .shelf()
            ->upsertCapsule({{"id", "texty"}, {"name", "文字数量"}, {"code", code}, {"paramsSchema", schema}},
                            QString(), QString())
            .isEmpty());
    runPrompt(QStringLiteral("运行胶囊"));
    const QList<QJsonObject> results = toolResults();
    ASSERT_EQ(results.size(), 1);
    SCOPED_TRACE(compact(results[0]).toStdString());
    EXPECT_TRUE(results[0].value("ok").toBool());
    const QJsonObject value = results[0].value("value").toObject();
    EXPECT_EQ(value.value("count").toString(), "number");
    EXPECT_EQ(value.value("next").toInt(), 4);
    EXPECT_EQ(value.value("label").toString(), "string");
    // 9 from the model and not the 2 of the schema.
    EXPECT_EQ(value.value("size").toInt(), 9);
}

// Hundreds of calls of one reply run one after another, and the stack does not grow with them:
// each call starts from the event loop, not from inside the previous call's result.
TEST_F(ToolDispatch, HundredsOfCallsInOneReplyKeepTheStackFlat) {
    // Enough calls for even small frames to show: the limit of 64 KiB checked below leaves about
    // 163 bytes for each of 400 nested calls.
    constexpr int kCalls = 400;
    QJsonArray calls;
    // Every title has its own number, so no two calls are alike and none is held back as a repeat.
    for (int i = 0; i < kCalls; ++i)
        calls.append(ToolDispatchTest::call(
            "update_plan",
            args({{"steps", QJsonArray{QJsonObject{{"title", QString("第 %1 步").arg(i)}}}}})));
    start(firstReplyCalls(calls), rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    AgentHarness* agent = controller_->agent();
    // Start values turned round, so that the first sample sets both ends of the range.
    quintptr lowest = ~quintptr(0);
    quintptr highest = 0;
    int planChanges = 0;
    // Listens during the run itself, since the depth of the stack can be seen only from inside the
    // call that handles a result.
    QObject::connect(agent, &AgentHarness::stateChanged, [&] {
        // The frame address, not a local's: under the address sanitizer locals may live on a
        // heap-allocated fake stack.
        const auto at = reinterpret_cast<quintptr>(__builtin_frame_address(0));
        // Each call sets a plan of one step, so a state change seen before the first plan is not
        // sampled.
        if (agent->agentPlan().size() == 1) {
            ++planChanges;
            lowest = std::min(lowest, at);
            highest = std::max(highest, at);
        }
    });
    runPrompt(QStringLiteral("四百步计划"));
    const QList<QJsonObject> results = toolResults();
    ASSERT_EQ(results.size(), kCalls);
    for (const QJsonObject& r : results)
        EXPECT_TRUE(r.value("ok").toBool());
    // Also guards the check after it: with no sample taken, 0 minus the largest value wraps round
    // to 1 and would pass for a flat stack.
    EXPECT_GE(planChanges, kCalls);
    // 400 nested calls would take hundreds of kilobytes; sanitizer frames are larger than plain ones.
    EXPECT_LT(highest - lowest, quintptr(64 * 1024))
        << "the stack grew by " << (highest - lowest) << " bytes";
}

// A model that leaves a call's id out, or gives two calls the same one: every call is answered
// once under an id of its own that the reply's own record carries too, so each result is
// told apart and the next request answers every call of the reply exactly once.
TEST_F(ToolDispatch, CallsWithoutAnIdOrWithARepeatedOneAreEachAnsweredUnderTheirOwn) {
    // Like ToolCase, with the id the model sends kept apart from the call so that it can be put in
    // below.
    struct Case {
        const char* label;
        const char* id; // nullptr: the model sends no id at all
        QJsonObject call;
        std::function<void(const QJsonObject& result)> check;
    };
    // The first call adds a path and the second counts 3, which also shows that the calls ran in
    // order. The last check reads `stepCount` with a default of -1, so a missing count is not
    // taken for 0.
    const std::vector<Case> cases{
        {"empty id", "",
         ToolDispatchTest::call("execute_script", args({{"code", "doc.addPath([[0,0],[10,0],[10,10]], "
                                                                 "{closed:true}); return 'added';"}})),
         [](const QJsonObject& r) { EXPECT_EQ(r.value("value").toString(), "added"); }},
        {"an id", "dup",
         ToolDispatchTest::call("execute_script", args({{"code", "return doc.getStats().totalPaths;"}})),
         [](const QJsonObject& r) { EXPECT_EQ(r.value("value").toInt(), 3); }},
        {"the same id again", "dup",
         ToolDispatchTest::call("inspect_document", args({{"include", QJsonArray{"layers"}}})),
         [](const QJsonObject& r) { EXPECT_TRUE(r.value("result").toObject().contains("layers")); }},
        {"blank id", "  ", ToolDispatchTest::call("update_plan", args({{"steps", QJsonArray{}}})),
         [](const QJsonObject& r) { EXPECT_EQ(r.value("stepCount").toInt(-1), 0); }},
    };
    QJsonArray calls;
    for (const Case& c : cases) {
        QJsonObject call = c.call;
        // Sets the id under test, replacing one the call may already carry.
        call.insert("id", QString::fromUtf8(c.id));
        calls.append(call);
    }
    start(firstReplyCalls(calls), rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("加一条路径再看看"));
    const QList<QJsonObject> requests = modelRequests();
    // One request for the reply with the calls and one for the closing answer: all four results
    // have to be in that second request.
    ASSERT_EQ(requests.size(), 2);
    QStringList asked;
    QStringList answered;
    QList<QJsonObject> results;
    // Gathers both sides in the order of the conversation: the ids in the assistant's recorded
    // calls, and the ids and contents of the tool messages.
    for (const QJsonValue& m : requests.last().value("messages").toArray()) {
        const QJsonObject message = m.toObject();
        if (message.value("role") == QLatin1String("assistant"))
            for (const QJsonValue& c : message.value("tool_calls").toArray())
                asked << c.toObject().value("id").toString();
        if (message.value("role") != QLatin1String("tool")) continue;
        answered << message.value("tool_call_id").toString();
        results << QJsonDocument::fromJson(message.value("content").toString().toUtf8()).object();
    }
    ASSERT_EQ(asked.size(), qsizetype(cases.size()));
    // Compares the lists as a whole, so a missing, doubled or reordered answer fails, and so does
    // an id that was changed on one side only.
    EXPECT_EQ(answered, asked);
    // A set drops repeats, so equal sizes mean that no id occurs twice.
    EXPECT_EQ(QSet<QString>(asked.cbegin(), asked.cend()).size(), asked.size())
        << asked.join(',').toStdString();
    // The first call with "dup" keeps it, and the uniqueness checked above means the second one
    // received another.
    EXPECT_EQ(asked[1], "dup"); // an id the model gave once stays its own
    ASSERT_EQ(results.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        SCOPED_TRACE(compact(results[i]).toStdString());
        // Covers the empty and the blank id: both must have been replaced by something usable.
        EXPECT_FALSE(asked[i].trimmed().isEmpty());
        EXPECT_TRUE(results[i].value("ok").toBool());
        cases[i].check(results[i]);
    }
    // The one call that writes ran exactly once: 2 + 1.
    EXPECT_EQ(paths(), 3);
}

} // namespace
