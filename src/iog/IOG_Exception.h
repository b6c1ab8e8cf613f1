#pragma once
// Failures of the receiver data types.

#include "glo/GLO_Exception.h"

namespace iog {

// A waypoint whose class the receiver marks as locked: it may not leave the receiver.
class WaypointLocked_t : public glo::Exception_t {
public:
    WaypointLocked_t(const char* sourceFile, int line) : glo::Exception_t(sourceFile, line) {}
};

// A track point whose latitude lies beyond the poles; carries the point's new-track flag so
// that the reception can still start a new track there.
class TrackPositionUnknown_t : public glo::Exception_t {
public:
    TrackPositionUnknown_t(const char* sourceFile, int line, bool newTrack)
        : glo::Exception_t(sourceFile, line), m_newTrack(newTrack) {}

    bool GetNewTrack() const noexcept { return m_newTrack; }

private:
    bool m_newTrack;
};

// More records of one kind than the receiver can be told of; the message is the text that
// says so to the user.
class SendLimitExceeded_t : public glo::Exception_t {
public:
    SendLimitExceeded_t(const char* sourceFile, int line, std::string text)
        : glo::Exception_t(sourceFile, line, std::move(text)) {}
};

} // namespace iog
