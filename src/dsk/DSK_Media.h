#pragma once
// The byte medium under a map image (a host file or a data card) and the prompt for a missing one.

#include <cstdint>
#include <string>

namespace dsk {

// Failures of an implementation are its own exceptions; the image code lets them pass unchanged.
class Media_t {
public:
    virtual ~Media_t() = default;
    // Size of the medium in bytes.
    virtual std::uint64_t GetSize() = 0;
    // Writes n bytes at the current position and advances it. Never called on a read-only medium.
    virtual void Write(const void* data, std::uint32_t n) = 0;
    // Reads up to n bytes at the current position; fewer than n only at the end of the medium.
    virtual std::uint32_t Read(void* buffer, std::uint32_t n) = 0;
    virtual void Seek(std::uint64_t position) = 0;
    virtual std::string GetName() = 0;
    virtual bool IsReadOnly() = 0;

protected:
    Media_t() = default;
    Media_t(const Media_t&) = default;
    Media_t& operator=(const Media_t&) = default;
};

class MediaPrompterIntf_t {
public:
    // The answer that means the user cancelled.
    static constexpr int Cancelled = 2;

    virtual ~MediaPrompterIntf_t() = default;
    // Asks for the medium; the template's first "%s" stands for its name. Returns the button chosen.
    virtual int Prompt(const std::string& messageTemplate, const std::string& mediaName) = 0;

protected:
    MediaPrompterIntf_t() = default;
    MediaPrompterIntf_t(const MediaPrompterIntf_t&) = default;
    MediaPrompterIntf_t& operator=(const MediaPrompterIntf_t&) = default;
};

} // namespace dsk
