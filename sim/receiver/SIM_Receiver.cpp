/*
 * Runs one thread that moves blocks between a transport and the simulated receiver. It polls an
 * eventfd for wake-ups and the transport for bytes, unstuffs DLE-framed blocks, checks them,
 * answers with ACK or NAK and dispatches the frames. Frames bound for the host wait in m_outbox,
 * filled by Send from any thread and by the loop itself; the loop sends them one at a time as a
 * job of pieces, resending each piece until it is ACKed or maxSends runs out. Large frames from
 * the host are joined from start and continuation pieces before they go to the scenario's handlers
 * or the received list. m_lock guards the queues, the received list, the pending faults and the
 * counters, and m_changed wakes the threads that wait on them.
 */
#include "sim/receiver/SIM_Receiver.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr std::uint8_t kDle = 0x10, kEtx = 0x03, kAck = 6, kNak = 21;
constexpr std::uint8_t kCommand = 10, kBaudRequest = 48, kBaudAccept = 49, kScreenData = 69;
constexpr std::uint8_t kStartPiece = 123, kContinuation = 124, kConfirm = 125, kRefuse = 126;
constexpr std::uint16_t kPing = 58;
// The largest valid body: id, size byte, up to 255 data bytes and the checksum, 258 bytes in all.
constexpr std::size_t kLongestBody = 1 + 1 + 255 + 1;

// Reads width bytes from at, little-endian; callers check the size first. The bytes 0x80 0x25 0x00
// 0x00 read as 9600.
std::uint32_t Le(const std::vector<std::uint8_t>& d, std::size_t at, std::size_t width)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= static_cast<std::uint32_t>(d[at + i]) << (8 * i);
    return v;
}

void PutLe(std::vector<std::uint8_t>& d, std::uint32_t v, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

Receiver_t::Receiver_t(Scenario_t scenario, std::unique_ptr<Transport_t> transport)
    : m_scenario(std::move(scenario)), m_transport(std::move(transport))
{
    m_faults = m_scenario.faults;
    // A non-blocking eventfd that other threads write to, to pull the loop out of poll.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0)
        throw std::runtime_error("picora-sim: eventfd failed");
}

Receiver_t::~Receiver_t()
{
    // The thread is joined before the eventfd is closed, so the loop never polls a closed
    // descriptor.
    Stop();
    ::close(m_wake);
}

void Receiver_t::Start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Loop(); });
}

void Receiver_t::Stop()
{
    // The flag is set before the wake so the loop sees it as soon as poll returns.
    m_stop = true;
    Wake();
    if (m_thread.joinable())
        m_thread.join();
}

void Receiver_t::Hangup()
{
    // Only the flag is set here; the loop thread calls the transport's Hangup, and only once.
    m_hangup = true;
    Wake();
}

void Receiver_t::Wake()
{
    std::uint64_t one = 1;
    // Adds 1 to the eventfd counter and makes it readable. The loop drains the counter, so several
    // wakes before one poll cost a single pass.
    [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
}

void Receiver_t::Send(Frame_t frame)
{
    // With an outlet set, frames bypass the queue and the loop entirely.
    if (m_outlet) {
        m_outlet(std::move(frame));
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_outbox.push_back(std::move(frame));
    }
    Wake();
}

void Receiver_t::DropQueued()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_outbox.clear();
}

std::vector<Frame_t> Receiver_t::Received() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
}

bool Receiver_t::WaitReceived(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_received.size() >= count; });
}

std::size_t Receiver_t::Delivered() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_delivered;
}

bool Receiver_t::WaitDelivered(std::size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // Stops waiting once delivered and given-up frames together reach count, then reports success
    // only if enough were delivered. For count 3, two delivered and one given up end the wait at
    // once and return false.
    return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_delivered + m_givenUp >= count; }) &&
           m_delivered >= count;
}

std::size_t Receiver_t::GivenUp() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_givenUp;
}

void Receiver_t::SetFaults(const Faults_t& faults)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The new faults are held as pending, and the loop swaps them in at the top of its next
        // pass, so faults stay fixed for the length of a pass.
        m_newFaults = faults;
        m_faultsChanged = true;
    }
    Wake();
}

void Receiver_t::Record(Dir_t dir, std::uint8_t id, const std::vector<std::uint8_t>& data, bool bad, std::string note)
{
    Entry_t e;
    e.dir = dir;
    e.id = id;
    e.data = data;
    e.bad = bad;
    e.hostRate = m_transport->HostRate();
    e.note = std::move(note);
    m_transcript.Add(std::move(e));
}

// ---- the line ------------------------------------------------------------------------------

void Receiver_t::Loop()
{
    // Split writes pause a few microseconds; the default timer slack would stretch that tenfold.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // One transport read takes at most 512 bytes; OnBytes keeps any unfinished block for the next
    // read.
    std::uint8_t buffer[512];
    while (!m_stop) {
        if (m_hangup && !m_hungUp) {
            m_transport->Hangup();
            m_hungUp = true;
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_faultsChanged) {
                m_faults = m_newFaults;
                m_faultsChanged = false;
            }
        }
        {
            std::unique_lock<std::mutex> guard(m_lock);
            // Queued raw bytes are taken out under the lock but written after it is released, so
            // Send and SendRaw on other threads do not wait for the wire.
            auto raw = std::move(m_raw);
            m_raw.clear();
            guard.unlock();
            for (const auto& bytes : raw) {
                Record(Dir_t::ToHost, bytes.empty() ? 0 : bytes[0], bytes, false, "raw bytes");
                PutWire(bytes);
            }
        }
        // Only one job is in flight at a time. The next queued frame becomes a job only after the
        // last one finished or was given up, and MakeJob uses the faults in force at that moment.
        if (!m_job) {
            std::unique_lock<std::mutex> guard(m_lock);
            if (!m_outbox.empty()) {
                Frame_t next = std::move(m_outbox.front());
                m_outbox.pop_front();
                guard.unlock();
                m_job = MakeJob(std::move(next), m_faults);
                m_piece = 0;
                SendPiece();
            }
        }

        int waitMs = -1;
        if (!m_job) {
            // A frame sent without an ACK (screen data) ends its job at once: take the next now.
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_outbox.empty())
                waitMs = 0;
        }
        if (m_job && (m_awaitAck || m_awaitConfirm)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
            // One millisecond is added because the cast truncates, so poll does not return just
            // before the deadline and loop back with a zero wait.
            waitMs = left < 0 ? 0 : static_cast<int>(left) + 1;
        }
        // A descriptor of -1 makes poll skip the transport once the line has hung up.
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_hungUp ? -1 : m_transport->PollFd(), POLLIN, 0}};
        int r = ::poll(fds, 2, waitMs);
        // EINTR simply runs the pass again; any other poll error ends the thread.
        if (r < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto n = ::read(m_wake, &count, sizeof count);
        }
        if (fds[1].revents != 0) {
            long n = m_transport->Read(buffer, sizeof buffer);
            if (n < 0)
                m_hungUp = true; // nobody left to talk to; wait for Stop
            else if (n > 0) {
                // Input is paced as if it had crossed the line at the current rate before it is
                // parsed.
                Pace(static_cast<std::size_t>(n));
                OnBytes(buffer, static_cast<std::size_t>(n));
            }
        }
        // When the deadline passes, a piece awaiting confirmation is not resent, and the job is
        // given up. A piece awaiting its ACK is resent until it has gone out maxSends times.
        if (m_job && (m_awaitAck || m_awaitConfirm) && Clock::now() >= m_deadline) {
            if (m_awaitConfirm)
                FinishJob(false, "no confirmation");
            else if (m_sends >= m_scenario.maxSends)
                FinishJob(false, "no ACK");
            else
                SendPiece();
        }
    }
}

void Receiver_t::Pace(std::size_t count)
{
    if (!m_faults.lineRate)
        return;
    const std::uint32_t rate = m_rate.load();
    // Counts ten bits a byte: 100 bytes at 9600 take 100 * 10 * 1000000 / 9600 = 104166
    // microseconds. A rate of zero counts as 9600.
    std::this_thread::sleep_for(std::chrono::microseconds(count * 10ULL * 1000000ULL / (rate ? rate : 9600)));
}

// Splits the incoming bytes into blocks: DLE, the stuffed body, DLE ETX.
void Receiver_t::OnBytes(const std::uint8_t* bytes, std::size_t count)
{
    m_rx.insert(m_rx.end(), bytes, bytes + count);
    for (;;) {
        std::size_t start = 0;
        // Everything before the first DLE is text outside any block and goes to OnText.
        while (start < m_rx.size() && m_rx[start] != kDle)
            ++start;
        OnText(m_rx.data(), start);
        m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<long>(start)); // noise between blocks
        if (m_rx.size() < 2)
            return;
        // DLE ETX here starts a block with id 3; a stray end of a block is dropped as a broken
        // block once the next DLE shows up alone.
        std::vector<std::uint8_t> body;
        // Scanning starts after the opening DLE and turns each DLE DLE into one 0x10 until DLE
        // ETX.
        std::size_t i = 1;
        enum { More, Done, Broken } outcome = More;
        while (i < m_rx.size() && outcome == More) {
            if (m_rx[i] != kDle) {
                body.push_back(m_rx[i++]);
            } else if (i + 1 >= m_rx.size()) {
                // A DLE as the last byte so far may be the first of a pair, so the buffer is left
                // untouched until the next read.
                break;
            } else if (m_rx[i + 1] == kDle) {
                body.push_back(kDle);
                i += 2;
            } else if (m_rx[i + 1] == kEtx) {
                i += 2;
                outcome = Done;
            } else {
                // i still points at that DLE, so erasing up to i keeps it as the opening of the
                // next block.
                outcome = Broken; // a lone DLE: whatever came before is lost, a new block starts here
            }
            // A body longer than 266 bytes cannot be valid, so scanning stops here instead of
            // growing without bound.
            if (body.size() > kLongestBody + 8)
                outcome = Broken;
        }
        // An unfinished block stays in m_rx and is rescanned from its DLE when more bytes arrive.
        if (outcome == More)
            return;
        m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<long>(i));
        if (outcome == Done)
            OnBlock(body);
        else
            Record(Dir_t::FromHost, body.empty() ? 0 : body[0], body, true, "broken block");
    }
}

void Receiver_t::RestAt9600(int milliseconds)
{
    // Also drops Pace back to 9600 bits per second.
    m_rate = 9600;
    m_deafUntil = Clock::now() + std::chrono::milliseconds(milliseconds);
}

void Receiver_t::OnBlock(const std::vector<std::uint8_t>& body)
{
    // A receiver that is turned off or resting records the block but sends neither ACK nor NAK.
    if (!m_poweredOn) {
        Record(Dir_t::FromHost, body.empty() ? 0 : body[0], body, false, "ignored: turned off");
        return;
    }
    if (Clock::now() < m_deafUntil) {
        Record(Dir_t::FromHost, body.empty() ? 0 : body[0], body, false, "ignored: resting");
        return;
    }
    unsigned sum = 0;
    for (auto b : body)
        sum += b;
    // A good body is id, size, data and checksum, with the size byte equal to the data length and
    // all bytes summing to 0 modulo 256. For example, id 10 with data 58 0 sums to 70, so its
    // checksum is 186.
    const bool good = body.size() >= 3 && body.size() == static_cast<std::size_t>(body[1]) + 3 && (sum & 0xFF) == 0;
    if (!good) {
        Record(Dir_t::FromHost, body.empty() ? 0 : body[0], body, true, "bad block");
        SendNak(body.empty() ? 0 : body[0]);
        return;
    }
    // The frame's data leaves out the id, the size and the checksum.
    Frame_t frame{body[0], std::vector<std::uint8_t>(body.begin() + 2, body.end() - 1)};
    Record(Dir_t::FromHost, body[0], frame.data, false, "");

    if (frame.id == kAck) {
        // An ACK counts only if it names the id of the piece being awaited; any other ACK is
        // ignored.
        if (m_job && m_awaitAck && !frame.data.empty() && frame.data[0] == m_job->pieces[m_piece].id) {
            m_awaitAck = false;
            if (m_job->pieces[m_piece].confirm) {
                m_awaitConfirm = true;
                // A piece that needs a confirmation now waits for the host's answer under its own
                // time-out instead of the ACK's.
                m_deadline = Clock::now() + std::chrono::milliseconds(m_scenario.confirmTimeoutMs);
            } else {
                NextPiece();
            }
        }
        return;
    }
    if (frame.id == kNak) {
        // A NAK resends the current piece at once, whatever id it carries, and that send counts
        // toward maxSends.
        if (m_job && m_awaitAck)
            SendPiece();
        return;
    }
    // Checked after ACK and NAK handling, so the receiver's own sending keeps working while every
    // host frame is refused.
    if (m_faults.nakEverything) {
        SendNak(static_cast<std::uint8_t>(frame.id));
        return;
    }
    const bool ping = frame.id == kCommand && frame.data.size() >= 2 && Le(frame.data, 0, 2) == kPing;
    if (ping && !m_faults.failPingsAt.empty()) {
        // Uses the line rate the transport reports for the host, or the receiver's own rate when
        // that is zero.
        const std::uint32_t line = m_transport->HostRate() ? m_transport->HostRate() : m_rate.load();
        if (m_faults.failPingsAt.count(line) != 0) {
            Record(Dir_t::FromHost, frame.id, frame.data, false, "ping unanswered");
            return;
        }
    }
    // Counts, from 1, each host frame that gets as far as an ACK; dropAck names frames by this
    // number.
    ++m_acksWanted;
    // Compared with the frame whose ACK was last dropped, before that record is replaced below.
    const bool repeat = m_lostAckFrame && *m_lostAckFrame == frame;
    if (m_faults.dropAck.count(m_acksWanted) != 0) {
        // The dropped ACK appears only in the transcript; nothing goes on the wire.
        Record(Dir_t::ToHost, kAck, {static_cast<std::uint8_t>(frame.id), 0}, false, "ACK dropped");
        m_lostAckFrame = frame;
    } else {
        SendAck(static_cast<std::uint8_t>(frame.id));
        m_lostAckFrame.reset();
    }
    if (repeat)
        return; // the program sent it again because our ACK was lost: act on it once
    OnFrame(frame);
}

void Receiver_t::OnFrame(const Frame_t& frame)
{
    switch (frame.id) {
    case kStartPiece:
    case kContinuation:
        OnPiece(frame);
        return;
    case kConfirm:
    case kRefuse:
        OnConfirmation(frame);
        return;
    case kBaudRequest: {
        // A request shorter than four bytes has already been ACKed and is otherwise ignored.
        if (frame.data.size() < 4)
            return;
        const std::uint32_t asked = Le(frame.data, 0, 4);
        if ((asked == 9600 && m_faults.ignoreReturnTo9600) || m_faults.unansweredRequests.count(asked) != 0) {
            Record(Dir_t::FromHost, frame.id, frame.data, false, "rate request ignored");
            return;
        }
        // The acceptRate fault answers with a rate other than the one asked for.
        const std::uint32_t accepted = m_faults.acceptRate.value_or(asked);
        std::vector<std::uint8_t> d;
        PutLe(d, accepted, 4);
        // Ahead of anything queued: the program waits for this answer.
        Job_t job;
        job.pieces.push_back(Piece_t{kBaudAccept, d});
        // FinishJob switches the rate only once the host has ACKed this answer, so the answer
        // itself goes out at the old rate.
        job.switchRate = accepted;
        if (m_job) {
            // Cannot happen with a stop-and-wait program; keep the order simple.
            std::lock_guard<std::mutex> guard(m_lock);
            m_outbox.push_front(Frame_t{kBaudAccept, d});
            return;
        }
        m_job = std::move(job);
        m_piece = 0;
        SendPiece();
        return;
    }
    default:
        break;
    }
    // A ping has already been ACKed and needs nothing more, so it is never delivered.
    if (frame.id == kCommand && frame.data.size() >= 2 && Le(frame.data, 0, 2) == kPing)
        return;
    Deliver(frame);
}

void Receiver_t::Deliver(Frame_t frame)
{
    // The first handler that returns true takes the frame; only frames that no handler takes reach
    // the received list.
    for (auto& handler : m_scenario.handlers)
        if (handler && handler(*this, frame))
            return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_received.push_back(std::move(frame));
    }
    m_changed.notify_all();
}

// ---- large frames from the program ---------------------------------------------------------

void Receiver_t::OnPiece(const Frame_t& frame)
{
    ++m_piecesReceived;
    // Pieces are counted from 1 across all joins, and refusePiece names them by that count.
    const bool refuse = m_faults.refusePiece.count(m_piecesReceived) != 0;
    if (frame.id == kStartPiece) {
        m_joining = Joining_t{};
        // A start piece shorter than its 6-byte header of total and frame id ends any join in
        // progress but is neither confirmed nor refused.
        if (frame.data.size() < 6)
            return;
        const std::uint32_t total = Le(frame.data, 0, 4);
        const auto frameId = static_cast<std::uint16_t>(Le(frame.data, 4, 2));
        const std::size_t carried = frame.data.size() - 6;
        if (refuse || carried > total) {
            Refuse(kStartPiece, frameId, 0);
            return;
        }
        std::vector<std::uint8_t> bytes(frame.data.begin() + 6, frame.data.end());
        // A start piece that carries the whole frame is delivered without a confirmation.
        if (carried == total) {
            Deliver(Frame_t{frameId, std::move(bytes)});
            return;
        }
        m_joining = Joining_t{true, frameId, total, 0, std::move(bytes)};
        Confirm(kConfirm, kStartPiece, frameId, 0);
        return;
    }
    // A continuation.
    if (!m_joining.active || frame.data.empty()) {
        Refuse(kContinuation, m_joining.frameId, m_joining.seq);
        m_joining = Joining_t{};
        return;
    }
    const std::size_t left = m_joining.total - m_joining.bytes.size();
    const std::size_t carried = frame.data.size() - 1;
    // Each continuation must carry the expected sequence number and either 254 bytes or exactly
    // what is left. For a total of 600 with 249 bytes in the start piece, 351 remain, so the first
    // carries 254 and the second exactly 97. Any mismatch refuses the piece and abandons the join.
    if (refuse || frame.data[0] != m_joining.seq || carried > left || (carried != 254 && carried != left)) {
        Refuse(kContinuation, m_joining.frameId, m_joining.seq);
        m_joining = Joining_t{};
        return;
    }
    m_joining.bytes.insert(m_joining.bytes.end(), frame.data.begin() + 1, frame.data.end());
    // The confirmation carries the sequence number just received; the number is raised only
    // afterwards.
    Confirm(kConfirm, kContinuation, m_joining.frameId, m_joining.seq);
    ++m_joining.seq;
    if (m_joining.bytes.size() == m_joining.total) {
        Deliver(Frame_t{m_joining.frameId, std::move(m_joining.bytes)});
        m_joining = Joining_t{};
    }
}

void Receiver_t::Confirm(std::uint8_t answerId, std::uint16_t piece, std::uint16_t frameId, std::uint8_t seq)
{
    std::vector<std::uint8_t> d;
    PutLe(d, piece, 2);
    PutLe(d, frameId, 2);
    d.push_back(seq);
    std::lock_guard<std::mutex> guard(m_lock);
    // Answers go to the front of the queue, ahead of frames already waiting, and then travel like
    // any other frame that awaits an ACK.
    m_outbox.push_front(Frame_t{answerId, std::move(d)});
}

void Receiver_t::Refuse(std::uint16_t piece, std::uint16_t frameId, std::uint8_t seq)
{
    Confirm(kRefuse, piece, frameId, seq);
}

// The program's answer to one of our pieces.
void Receiver_t::OnConfirmation(const Frame_t& frame)
{
    if (!m_job || !m_awaitConfirm)
        return;
    const Piece_t& piece = m_job->pieces[m_piece];
    // The answer must name the piece id, frame id and sequence number of the awaiting piece; any
    // difference gives up the whole job.
    if (frame.data.size() < 5 || Le(frame.data, 0, 2) != piece.confirmPiece || Le(frame.data, 2, 2) != piece.frameId ||
        frame.data[4] != piece.seq) {
        FinishJob(false, "confirmation does not match");
        return;
    }
    m_awaitConfirm = false;
    if (frame.id == kRefuse)
        FinishJob(false, "piece refused");
    else
        NextPiece();
}

// ---- frames to the program -----------------------------------------------------------------

Receiver_t::Job_t Receiver_t::MakeJob(Frame_t frame, const Faults_t& faults) const
{
    Job_t job;
    // A frame whose id and data length each fit in a byte goes as one block. Of these, only screen
    // data is sent without waiting for an ACK.
    if (frame.id <= 255 && frame.data.size() <= 255) {
        job.pieces.push_back(Piece_t{static_cast<std::uint8_t>(frame.id), std::move(frame.data)});
        job.pieces.back().noAck = frame.id == kScreenData;
        return job;
    }
    const auto total = static_cast<std::uint32_t>(frame.data.size());
    // The start piece's 6-byte header leaves room for 249 data bytes, and each continuation's
    // sequence byte leaves room for 254, so no block carries more than 255 data bytes. For
    // example, 600 bytes go as 249, then 254 with sequence 0, then 97 with sequence 1.
    std::size_t at = std::min<std::size_t>(total, 249);
    if (!faults.continuationWithoutStart) {
        Piece_t start{kStartPiece, {}};
        PutLe(start.data, total, 4);
        PutLe(start.data, frame.id, 2);
        start.data.insert(start.data.end(), frame.data.begin(), frame.data.begin() + static_cast<long>(at));
        // The start piece waits for a confirmation only when continuations follow. A frame with an
        // id above 255 and at most 249 bytes goes in the start piece alone.
        start.confirm = at < total;
        start.confirmPiece = kStartPiece;
        start.frameId = frame.id;
        job.pieces.push_back(std::move(start));
    }
    std::uint8_t seq = faults.wrongSequence ? 1 : 0;
    while (at < total) {
        const std::size_t n = std::min<std::size_t>(total - at, 254);
        Piece_t cont{kContinuation, {seq}};
        cont.data.insert(cont.data.end(), frame.data.begin() + static_cast<long>(at),
                         frame.data.begin() + static_cast<long>(at + n));
        cont.confirm = true;
        cont.confirmPiece = kContinuation;
        cont.frameId = frame.id;
        cont.seq = seq;
        job.pieces.push_back(std::move(cont));
        at += n;
        ++seq;
    }
    return job;
}

void Receiver_t::SendPiece()
{
    const Piece_t& piece = m_job->pieces[m_piece];
    // m_sends counts the sends of this piece against the maxSends limit; NextPiece resets it.
    ++m_sends;
    PutBlock(piece.id, piece.data, true);
    // A piece that needs no ACK counts as taken as soon as it is written.
    if (piece.noAck) {
        m_awaitAck = m_awaitConfirm = false;
        NextPiece();
        return;
    }
    m_awaitAck = true;
    m_awaitConfirm = false;
    m_deadline = Clock::now() + std::chrono::milliseconds(m_scenario.ackTimeoutMs);
}

void Receiver_t::NextPiece()
{
    m_sends = 0;
    if (++m_piece < m_job->pieces.size()) {
        SendPiece();
        return;
    }
    FinishJob(true, "");
}

void Receiver_t::FinishJob(bool taken, const char* note)
{
    // Single-piece jobs that answer the host are the receiver's own traffic and are kept out of
    // the delivered and given-up counts.
    const bool answer = m_job->pieces.size() == 1 && (m_job->pieces[0].id == kConfirm || m_job->pieces[0].id == kRefuse ||
                                                      m_job->pieces[0].id == kBaudAccept);
    if (taken && m_job->switchRate != 0)
        m_rate = m_job->switchRate;
    // A failure is recorded with the id of the piece that failed and the reason.
    if (!taken)
        Record(Dir_t::ToHost, m_job->pieces[m_piece].id, {}, false, note);
    m_job.reset();
    m_awaitAck = m_awaitConfirm = false;
    m_sends = 0;
    if (answer)
        return; // the receiver's own answers are not frames that a test queued
    {
        std::lock_guard<std::mutex> guard(m_lock);
        (taken ? m_delivered : m_givenUp) += 1;
    }
    m_changed.notify_all();
}

void Receiver_t::SendAck(std::uint8_t id)
{
    PutBlock(kAck, {id, 0}, false);
}

void Receiver_t::SendNak(std::uint8_t firstByte)
{
    PutBlock(kNak, {firstByte}, false);
}

// DLE, then id, size, data and checksum with every 0x10 doubled, then DLE ETX.
void Receiver_t::PutBlock(std::uint8_t id, const std::vector<std::uint8_t>& data, bool dataBlock, const char* note)
{
    std::vector<std::uint8_t> body;
    body.reserve(data.size() + 3);
    body.push_back(id);
    body.push_back(static_cast<std::uint8_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    std::string why = note;
    bool spoilt = false;
    if (dataBlock) {
        // Only data blocks are counted, from 1, and badLength and corruptChecksum name them by
        // that number; ACKs and NAKs are never spoilt.
        ++m_dataBlocksSent;
        if (m_faults.badLength.count(m_dataBlocksSent) != 0) {
            // Raised before the checksum is computed, so the checksum still matches and only the
            // size is wrong.
            body[1] = static_cast<std::uint8_t>(body[1] + 1);
            why = "size byte one too many";
            spoilt = true;
        }
    }
    std::uint8_t sum = 0;
    for (auto b : body)
        sum = static_cast<std::uint8_t>(sum + b);
    // Makes the body's bytes sum to 0 modulo 256; a sum of 0 gives 0x100, which truncates to 0.
    body.push_back(static_cast<std::uint8_t>(0x100 - sum));
    if (dataBlock && m_faults.corruptChecksum.count(m_dataBlocksSent) != 0) {
        body.back() = static_cast<std::uint8_t>(body.back() ^ 0x5A);
        why = "corrupt checksum";
        spoilt = true;
    }
    std::vector<std::uint8_t> wire{kDle};
    for (auto b : body) {
        wire.push_back(b);
        // Every 0x10 in the body, checksum included, is doubled, so only DLE ETX can end the
        // block.
        if (b == kDle)
            wire.push_back(kDle);
    }
    wire.push_back(kDle);
    wire.push_back(kEtx);
    Record(Dir_t::ToHost, id, data, spoilt, why);
    PutWire(wire);
}

void Receiver_t::PutWire(const std::vector<std::uint8_t>& wire)
{
    // The whole block is paced once, before its first byte is written.
    Pace(wire.size());
    std::size_t at = 0;
    while (at < wire.size() && !m_hungUp) {
        std::size_t n = wire.size() - at;
        if (m_faults.splitWrites != 0) {
            const std::size_t most = m_faults.splitWrites;
            // Each write is capped at splitWrites bytes, or at a random 1 to splitWrites bytes
            // with randomSplit. For example, 20 bytes with a cap of 8 go as 8, 8 and 4.
            n = std::min(n, m_faults.randomSplit ? 1 + static_cast<std::size_t>(m_random()) % most : most);
        }
        // A failed write marks the line as hung up, and the rest of the block is dropped.
        if (!m_transport->Write(wire.data() + at, n))
            m_hungUp = true;
        at += n;
        if (m_faults.splitWrites != 0 && at < wire.size())
            std::this_thread::sleep_for(std::chrono::microseconds(10)); // let the program read this piece alone
    }
}

void Receiver_t::SendRaw(std::vector<std::uint8_t> bytes)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The loop thread writes these bytes as they are, with no framing, stuffing or ACK.
        m_raw.push_back(std::move(bytes));
    }
    Wake();
}

// Bytes outside any block: text such as an NMEA sentence, recorded a line at a time with the
// program's line rate when its first byte came in.
void Receiver_t::OnText(const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        // The rate is taken at a line's first byte, so a line that straddles a rate change is
        // recorded at the rate it started with.
        if (m_text.empty())
            m_textRate = m_transport->HostRate();
        m_text.push_back(bytes[i]);
        // A line ends at a newline or after 256 bytes; bytes with no newline yet stay buffered.
        if (bytes[i] == '\n' || m_text.size() >= 256) {
            Entry_t e;
            e.dir = Dir_t::FromHost;
            e.data = std::move(m_text);
            e.hostRate = m_textRate;
            e.note = "text";
            m_transcript.Add(std::move(e));
            m_text.clear();
        }
    }
}

} // namespace sim
