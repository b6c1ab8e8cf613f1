#pragma once
// What a simulator process is asked from outside: to stop (Ctrl-C, kill, its terminal closing)
// or to reset its receiver after a turn-off (SIGUSR1). The requests are taken by the one thread
// that waits for them, never by a handler: a handler runs on whichever thread the system picks,
// and one that came while the process was stopped (Ctrl-Z) is picked up on the continue by any
// thread that runs first, the receiver's too, so that the waiting thread never woke.

namespace sim {

enum class Request_t { Stop, Reset };

// Keeps the requests for AwaitRequest. Call it first in main, before any thread starts: threads
// inherit it, so none of them takes a request.
void HoldRequests();

// Waits, on the thread that called HoldRequests, for the next request, however long the process
// was stopped before it came.
Request_t AwaitRequest();

} // namespace sim
