#include "plm/PLM_Utilities.h"

#include "plm/PLM_Exception.h"
#include "plm/PLM_Libraries.h"

#include <vector>

namespace plm {

namespace {

using os::palm::Library_t;

constexpr std::int32_t kUserNameBuffer = 21;
constexpr std::uint32_t kCardNameBuffer = 256;
// A card name is a short label; a library asking for more room than this is answering nonsense.
constexpr std::uint32_t kLargestCardName = 64 * 1024;
// The emulator's card and the plug-and-play one are not storage cards of a handheld.
constexpr std::uint32_t kCardTypePose = 0x706F7365;
constexpr std::uint32_t kCardTypePnps = 0x706E7073;

// A library's answer: anything but 0 is plm::Error_t with the code, raised at the caller's site.
void Check(std::int32_t code, const char* sourceFile, int line)
{
    if (code != 0)
        throw Error_t(sourceFile, line, code);
}

// A card's name, with the one retry the library asks for when the buffer is too small.
std::string CardName(std::uint32_t userId, std::uint32_t cardId)
{
    std::vector<char> buffer(kCardNameBuffer, '\0');
    std::uint32_t size = kCardNameBuffer;
    std::int32_t code = os::palm::CardName(userId, cardId, buffer.data(), &size);
    if (code == os::palm::BufferTooSmall) {
        if (size <= kCardNameBuffer || size > kLargestCardName)
            throw Error_t(GLO_HERE, code);
        buffer.assign(size, '\0');
        code = os::palm::CardName(userId, cardId, buffer.data(), &size);
    }
    Check(code, GLO_HERE);
    buffer.back() = '\0';
    return buffer.data();
}

// The user's card ids, empty for a user without cards (`noCardsIsEmpty`) or a failure.
std::vector<std::uint32_t> CardIds(std::uint32_t userId, bool noCardsIsEmpty)
{
    std::uint16_t count = 0;
    const std::int32_t code = os::palm::CardCount(userId, &count);
    if (noCardsIsEmpty && code == os::palm::NoCards && count == 0)
        return {};
    Check(code, GLO_HERE);
    if (count == 0) {
        if (noCardsIsEmpty)
            return {};
        throw Exception_t(GLO_HERE);
    }
    std::vector<std::uint32_t> ids(count, 0);
    std::int32_t filled = count;
    Check(os::palm::CardIds(userId, ids.data(), &filled), GLO_HERE);
    // The library says how many it filled; never more than it was given room for.
    if (filled >= 0 && static_cast<std::size_t>(filled) < ids.size())
        ids.resize(static_cast<std::size_t>(filled));
    return ids;
}

// The install aid's two steps: queue; when the queue is missing make it and queue once more.
template <class Queue, class Make>
void Install(Queue queue, Make make)
{
    detail::Bind(Library_t::InstallAid);
    std::int32_t code = queue();
    if (code == os::palm::NoQueue) {
        Check(make(), GLO_HERE);
        code = queue();
    }
    Check(code, GLO_HERE);
}

} // namespace

UserList_t GetUsers()
{
    detail::Bind(Library_t::UserData);
    UserList_t users;
    const auto count = static_cast<std::int16_t>(os::palm::UserCount());
    for (std::int16_t index = 0; index < count; ++index) {
        std::uint32_t id = 0;
        if (os::palm::UserIdAt(index, &id) < 0)
            continue;
        char name[kUserNameBuffer] = {};
        std::int32_t size = kUserNameBuffer;
        if (os::palm::UserName(id, name, &size) < 0)
            continue;
        name[kUserNameBuffer - 1] = '\0';
        users[name] = id;
    }
    return users;
}

std::uint32_t GetUserId(const std::string& userName)
{
    Libraries_t libraries;
    detail::Bind(Library_t::UserData);
    std::uint32_t id = 0;
    Check(os::palm::UserIdOf(userName.c_str(), &id), GLO_HERE);
    return id;
}

std::filesystem::path GetDataRoot()
{
    Libraries_t libraries;
    detail::Bind(Library_t::UserData);
    char root[PathBufferSize] = {};
    std::int32_t size = PathBufferSize;
    const std::int32_t code = os::palm::DataRoot(root, &size);
    if (code <= 0)
        throw Error_t(GLO_HERE, code);
    root[PathBufferSize - 1] = '\0';
    return root;
}

std::filesystem::path GetUserFolder(std::uint32_t userId)
{
    Libraries_t libraries;
    detail::Bind(Library_t::UserData);
    char folder[PathBufferSize] = {};
    std::int32_t size = PathBufferSize;
    const std::int32_t code = os::palm::UserFolder(userId, folder, &size);
    if (code < 0)
        throw Error_t(GLO_HERE, code);
    folder[PathBufferSize - 1] = '\0';
    std::filesystem::path user = GetDataRoot();
    user += folder;
    return user;
}

CardList_t GetCards(const std::string& userName)
{
    detail::Bind(Library_t::UserData);
    std::uint32_t userId = 0;
    Check(os::palm::UserIdOf(userName.c_str(), &userId), GLO_HERE);
    CardList_t cards;
    for (const std::uint32_t id : CardIds(userId, true)) {
        std::uint32_t type = 0;
        Check(os::palm::CardType(userId, id, &type), GLO_HERE);
        if (type == kCardTypePose || type == kCardTypePnps)
            continue;
        cards[CardName(userId, id)] = id;
    }
    return cards;
}

std::uint32_t GetCardSlot(std::uint32_t userId, const std::string& cardName)
{
    detail::Bind(Library_t::UserData);
    bool found = false;
    std::uint32_t slot = 0;
    for (const std::uint32_t id : CardIds(userId, false)) {
        if (CardName(userId, id) == cardName) {
            slot = id;
            found = true;
        }
    }
    if (!found)
        throw Exception_t(GLO_HERE);
    return slot;
}

void InstallToHandheld(const std::string& userName, const std::filesystem::path& path)
{
    Install([&] { return os::palm::QueueForHandheld(userName.c_str(), path.c_str()); },
            [&] { return os::palm::MakeHandheldQueue(userName.c_str(), path.c_str()); });
}

void InstallToCard(std::uint32_t userId, std::uint32_t cardId, const std::filesystem::path& path)
{
    Install([&] { return os::palm::QueueForCard(userId, cardId, path.c_str()); },
            [&] { return os::palm::MakeCardQueue(userId, cardId, path.c_str()); });
}

std::filesystem::path MapSupportPdbPath(const std::filesystem::path& folder) { return folder / "ZTILESUP.PDB"; }

std::filesystem::path MapSupportImgPath(const std::filesystem::path& folder) { return folder / "ZTILESUP.IMG"; }

} // namespace plm
