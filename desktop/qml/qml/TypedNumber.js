.pragma library
// What a number box's text means, for every box that takes a typed number. A Chinese keyboard
// types full-width digits and minus, and its comma or full stop for the decimal point; each is
// read as its plain counterpart, so "3,5" is three and a half and "３" is three.
const fullWidthDigit = /[\uFF10-\uFF19]/g
const decimalMark = /[,\uFF0C\uFF0E\u3002]/g

// The number, or NaN when the text holds none (empty, or only a sign or a mark). The boxes'
// validators decide which characters may be typed at all.
function typedNumber(text) {
    const t = String(text).trim()
        .replace(fullWidthDigit, c => String.fromCharCode(c.charCodeAt(0) - 0xFF10 + 48))
        .replace(/\uFF0D/g, "-")
        .replace(decimalMark, ".")
    if (t.length === 0 || t === "-" || t === "." || t === "-.")
        return NaN
    return Number(t)
}
