.pragma library
// The composer's prompt recall as pure functions; the chat tab root holds the state and calls
// these, so the thread strip and the dialogs can reset that state by plain assignment.
const attachmentNote = /\n?\[已附带\s*\d+\s*张剪贴板参考图\]\s*$/g

function cleanPromptForHistory(raw) {
    const text = raw === undefined || raw === null ? "" : String(raw)
    return text.replace(attachmentNote, "").trim()
}

// The recall list, oldest first: the shown conversation's user prompts (their bodies, oldest
// first), then the prompts sent from the composer. Only neighbours are compared, so a prompt
// may appear twice.
function historyList(userPrompts, promptHistory) {
    const out = []
    const push = function (t) {
        if (t.length > 0 && (out.length === 0 || out[out.length - 1] !== t)) out.push(t)
    }
    const prompts = userPrompts ? userPrompts : []
    for (let i = 0; i < prompts.length; ++i) push(cleanPromptForHistory(prompts[i]))
    const sent = promptHistory ? promptHistory : []
    for (let i = 0; i < sent.length; ++i) push(String(sent[i]).trim())
    return out
}

// The sent-prompt list after recording raw: a new array (so bindings see the change), without
// a repeat of the newest entry, at most 50 long. Null when raw is blank and nothing changes.
function recorded(promptHistory, raw) {
    const text = raw === undefined || raw === null ? "" : String(raw).trim()
    if (text.length === 0) return null
    const copy = promptHistory ? Array.from(promptHistory) : []
    if (copy.length === 0 || copy[copy.length - 1] !== text) {
        copy.push(text)
        if (copy.length > 50) copy.shift()
    }
    return copy
}
