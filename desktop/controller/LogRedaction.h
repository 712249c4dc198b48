#pragma once
// Blanking out the secrets that log lines may carry before the logs leave the machine.

#include <QString>

namespace tesk::desktop {

// Replaces "Bearer <token>" (the token in the characters HTTP allows for it) with "Bearer [REDACTED]" and the
// string values of the JSON members refreshToken, accessToken, refresh_token, access_token,
// pollToken, poll_token, codeVerifier, code_verifier, apiKey and api_key with "[REDACTED]" (also when that
// JSON sits, escaped, inside another JSON string). Keys are matched case-sensitively.
QString redactLogText(const QString& text);

// The text with every line ending as CR LF, the form the diagnostics files are written in.
QString withCrLfLineEnds(const QString& text);

} // namespace tesk::desktop
