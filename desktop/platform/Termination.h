#pragma once
// Requests from the system to end the program (log-out, shutdown, kill, Ctrl-C in a terminal),
// so it can quit the normal way: children stopped, files closed, tray icon removed.

namespace tesk::platform {

// A descriptor that becomes readable (one byte per request) when such a request arrives; the
// reader drains it. -1 where the requests reach the program another way: on Windows they come
// as window messages that Qt already turns into an orderly quit. Set up on the first call.
int terminationRequestDescriptor();
// Reads every pending request byte, so the descriptor stops being readable.
void drainTerminationRequests();

} // namespace tesk::platform
