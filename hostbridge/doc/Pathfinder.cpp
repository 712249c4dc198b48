// Illustrator's own pathfinder on objects by art handle: select them, run the command of the
// operation (and by default the style expansion), read the results back from the selection.
#include <string>

#include "doc/DocNatives.h"
#include "doc/StructureApi.h"

namespace tesk::bridge {
namespace {

// Null marks an operation that is not supported. Two operations have a second name: add for union
// and minusFront for subtract.
const char* pathfinderCommand(const std::string& op) {
    if (op == "union" || op == "add") return "Live Pathfinder Add";
    if (op == "subtract" || op == "minusFront") return "Live Pathfinder Subtract";
    if (op == "intersect") return "Live Pathfinder Intersect";
    if (op == "exclude") return "Live Pathfinder Exclude";
    if (op == "divide") return "Live Pathfinder Divide";
    if (op == "trim") return "Live Pathfinder Trim";
    if (op == "merge") return "Live Pathfinder Merge";
    if (op == "crop") return "Live Pathfinder Crop";
    return nullptr;
}

// 0 means that the host does not know the command or the lookup failed; callers test for it before
// invoking.
sdk::CommandId commandId(const sdk::CommandManagerSuite* c, const char* name) {
    sdk::CommandId id = 0;
    if (!c->GetCommandIDFromName || c->GetCommandIDFromName(name, &id) != 0) return 0;
    return id;
}

} // namespace

// The host command takes its input from the selection and leaves its result there. The order
// therefore matters: note the old selection, select the targets, run the commands, read the
// result, and only then restore.
JSValue docApplyPathfinder(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireDocumentAndArtSuite(ctx)) return JS_EXCEPTION;
        if (argc < 2) return throwTypeError(ctx, "applyPathfinder(ids, op, opts?) requires ids and op");
        HostSuites* s = currentHostSuites();
        const auto* commands = commandSuite(s);
        const auto* menu = menuSuite(s);
        if (!commands || !menu)
            return throwDomError(ctx, "Illustrator CommandManager / Menu suite unavailable");
        const ArtList targets = readArtIdList(ctx, argv[0]);
        // Checked before the selection is touched, as is the operation name below, so a bad
        // argument leaves the user's selection alone.
        if (targets.size() < 2)
            return throwDomError(ctx, "applyPathfinder: 路径查找器至少需要 2 个有效对象句柄");
        std::string op;
        // A value that cannot be read as a string becomes empty, which the lookup below rejects
        // like any unknown name.
        if (!toStdString(ctx, argv[1], op)) op.clear();
        const char* command = pathfinderCommand(op);
        if (!command)
            return throwDomError(
                ctx, "applyPathfinder: op 仅支持 union|subtract|intersect|exclude|divide|trim|merge|crop");
        JSValueConst o = argc >= 3 && JS_IsObject(argv[2]) ? argv[2] : JS_UNDEFINED;
        const bool expand = getOptBool(ctx, o, "expand", true);
        const bool restoreSelection = getOptBool(ctx, o, "restoreSelection", false);

        const ArtList before = getSelectedArt(*s);
        // Everything else has to be deselected first, or objects outside the target list would
        // take part in the operation.
        for (ArtHandle art : before)
            if (isValidArt(s, art)) setAttr(s, art, sdk::art_attr::selected, false);
        for (ArtHandle art : targets)
            setAttr(s, art, sdk::art_attr::selected, true);

        // The number is looked up by name at each call instead of being fixed in the code.
        const sdk::CommandId id = commandId(commands, command);
        if (id == 0)
            return throwDomError(ctx, "applyPathfinder: 当前 Illustrator 版本未找到对应的路径查找器命令");
        if (!menu->InvokeCommand || menu->InvokeCommand(id) != 0)
            return throwDomError(ctx, "applyPathfinder: 执行路径查找器失败");
        if (expand) {
            // An Illustrator without the expansion keeps the live result; that is no failure.
            if (const sdk::CommandId expandId = commandId(commands, "expandStyle");
                expandId != 0 && menu->InvokeCommand)
                menu->InvokeCommand(expandId);
        }

        // Read before the selection is restored, since this is the only way the result handles are
        // found.
        const ArtList results = getSelectedArt(*s);
        JSValue ids = JS_NewArray(ctx);
        std::uint32_t i = 0;
        for (ArtHandle art : results)
            JS_SetPropertyUint32(ctx, ids, i++, JS_NewInt32(ctx, artToId(art)));
        if (restoreSelection) {
            for (ArtHandle art : results)
                if (isValidArt(s, art)) setAttr(s, art, sdk::art_attr::selected, false);
            // Objects that were selected before but no longer exist are passed over. Without
            // restoreSelection the results simply stay selected.
            for (ArtHandle art : before)
                if (isValidArt(s, art)) setAttr(s, art, sdk::art_attr::selected, true);
        }
        JSValue out = JS_NewObject(ctx);
        setBool(ctx, out, "ok", true);
        setString(ctx, out, "op", op);
        setBool(ctx, out, "expanded", expand);
        setInt(ctx, out, "resultCount", static_cast<std::int64_t>(results.size()));
        setProp(ctx, out, "ids", ids);
        return out;
    });
}

} // namespace tesk::bridge
