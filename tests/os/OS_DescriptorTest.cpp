#include "os/OS_Descriptor.h"

#include "os/OS_System.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Takes every close and records it, never reaching the kernel: the descriptors below are
// numbers no file stands behind. Every fifth one fails, as a close that reports a lost write.
class RecordingClose_t : public os::System_t {
public:
    RecordingClose_t() : m_override(*this) {}

    int Close(int descriptor) override
    {
        closed.push_back(descriptor);
        if (Fails(descriptor)) {
            errno = EIO;
            return -1;
        }
        return 0;
    }

    static bool Fails(int descriptor) { return descriptor % 5 == 0; }

    std::vector<int> closed;

private:
    os::SystemOverride_t m_override;
};

constexpr int kFirst = 100000; // far above any descriptor the process holds

// Random sequences of what an owner's holders do to it (take over, move, reset, release,
// close, destroy), run against a model of which descriptor each holder owns: after every step the
// closes seen by the seam are exactly the model's, in order, so each descriptor is closed once,
// when its last owner lets go, and never after a release or a move.
TEST(Descriptor, ClosesEachDescriptorExactlyOnceThroughTheSeam)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        RecordingClose_t system;
        std::vector<int> expected;
        std::mt19937 random(seed);
        constexpr std::size_t kHolders = 4;
        std::array<std::optional<os::Descriptor_t>, kHolders> holders;
        std::array<int, kHolders> model; // what each holder owns; -1 for none or no holder
        model.fill(-1);
        int next = kFirst;
        auto pick = [&] { return std::uniform_int_distribution<std::size_t>(0, kHolders - 1)(random); };
        auto closeModel = [&](std::size_t i) {
            if (model[i] >= 0)
                expected.push_back(model[i]);
            model[i] = -1;
        };

        for (int step = 0; step < 300; ++step) {
            const std::size_t i = pick();
            const std::size_t j = pick();
            const int op = std::uniform_int_distribution<int>(0, 8)(random);
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " op " +
                         std::to_string(op));
            switch (op) {
            case 0: // a new holder takes a new descriptor (the old holder goes first)
                closeModel(i);
                holders[i].emplace(next);
                model[i] = next++;
                break;
            case 1: // an existing holder takes over a new descriptor
                if (!holders[i])
                    holders[i].emplace();
                closeModel(i);
                holders[i]->Reset(next);
                model[i] = next++;
                break;
            case 2: // taking over the descriptor already held closes nothing
                if (holders[i])
                    holders[i]->Reset(holders[i]->Get());
                break;
            case 3: // a holder is built by moving from another
                if (holders[i] && i != j) {
                    closeModel(j);
                    holders[j].emplace(std::move(*holders[i]));
                    model[j] = model[i];
                    model[i] = -1;
                    EXPECT_FALSE(holders[i]->IsValid());
                }
                break;
            case 4: // move assignment, itself included
                if (holders[i] && holders[j]) {
                    os::Descriptor_t& from = *holders[i];
                    os::Descriptor_t& to = *holders[j];
                    to = std::move(from);
                    if (i != j) {
                        closeModel(j);
                        model[j] = model[i];
                        model[i] = -1;
                    }
                }
                break;
            case 5: { // close, which reports what the system said
                if (!holders[i])
                    break;
                const int held = model[i];
                const int result = holders[i]->Close();
                closeModel(i);
                EXPECT_EQ(result, held >= 0 && RecordingClose_t::Fails(held) ? -1 : 0);
                EXPECT_FALSE(holders[i]->IsValid());
                break;
            }
            case 6: // release hands the descriptor out unclosed
                if (holders[i]) {
                    EXPECT_EQ(holders[i]->Release(), model[i]);
                    model[i] = -1;
                }
                break;
            case 7: // reset to nothing
                if (holders[i]) {
                    holders[i]->Reset();
                    closeModel(i);
                }
                break;
            default: // the holder is destroyed
                holders[i].reset();
                closeModel(i);
                break;
            }
            ASSERT_EQ(system.closed, expected);
            for (std::size_t k = 0; k < kHolders; ++k) {
                if (holders[k]) {
                    ASSERT_EQ(holders[k]->Get(), model[k]);
                }
            }
        }
        for (std::size_t k = 0; k < kHolders; ++k) {
            holders[k].reset();
            closeModel(k);
        }
        ASSERT_EQ(system.closed, expected) << "seed " << seed;
    }
}

} // namespace
