#pragma once
// What a user, a drive or a device can put where the program expects a file: each kind made at a
// given path. A program that opened a named pipe blocking would wait for a writer for ever, one
// that read a character device would read a device, one that read a folder would fail late or
// mistake it for an empty file. Each place that opens an outside file is tried with every kind.
//
//   for (const test::OutsideKind_t kind : test::AllOutsideKinds) {
//       test::MakeOutside(kind, path, goodBytes);
//       ... open at path ...
//       test::RemoveOutside(path);
//   }

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace test {

enum class OutsideKind_t { NamedPipe, CharacterDevice, Folder, Socket, DanglingLink, RegularFile };

inline constexpr OutsideKind_t AllOutsideKinds[] = {OutsideKind_t::NamedPipe, OutsideKind_t::CharacterDevice,
                                                    OutsideKind_t::Folder,    OutsideKind_t::Socket,
                                                    OutsideKind_t::DanglingLink, OutsideKind_t::RegularFile};

inline const char* NameOf(OutsideKind_t kind)
{
    switch (kind) {
    case OutsideKind_t::NamedPipe:
        return "named pipe";
    case OutsideKind_t::CharacterDevice:
        return "character device";
    case OutsideKind_t::Folder:
        return "folder";
    case OutsideKind_t::Socket:
        return "socket";
    case OutsideKind_t::DanglingLink:
        return "dangling link";
    case OutsideKind_t::RegularFile:
        return "regular file";
    }
    return "?";
}

// Neither a regular file nor absent: what must be refused at once.
inline bool IsRefusedKind(OutsideKind_t kind)
{
    return kind != OutsideKind_t::RegularFile && kind != OutsideKind_t::DanglingLink;
}

// Removes whatever is at the path (a folder with its contents); the socket's descriptor is closed.
inline void RemoveOutside(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// Makes the kind at the path, replacing what was there. The regular file holds `bytes`. The
// character device is /dev/null reached through a link (making a device node needs privileges);
// a pipe has no writer, so a blocking open of it would never return.
inline void MakeOutside(OutsideKind_t kind, const std::filesystem::path& path, const std::string& bytes = {})
{
    RemoveOutside(path);
    std::filesystem::create_directories(path.parent_path());
    switch (kind) {
    case OutsideKind_t::NamedPipe:
        if (::mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error(std::string("mkfifo: ") + std::strerror(errno));
        break;
    case OutsideKind_t::CharacterDevice:
        std::filesystem::create_symlink("/dev/null", path);
        break;
    case OutsideKind_t::Folder:
        std::filesystem::create_directory(path);
        break;
    case OutsideKind_t::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.native().size() >= sizeof address.sun_path)
            throw std::runtime_error("socket path too long: " + path.native());
        std::strcpy(address.sun_path, path.c_str());
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The name stays in the file system after the descriptor is closed.
        const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (socket >= 0)
            ::close(socket);
        if (!bound)
            throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
        break;
    }
    case OutsideKind_t::DanglingLink:
        // An open that creates what it opens may have made the target on an earlier round.
        RemoveOutside(path.parent_path() / "nothing-here");
        std::filesystem::create_symlink(path.parent_path() / "nothing-here", path);
        break;
    case OutsideKind_t::RegularFile:
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        break;
    }
}

} // namespace test
