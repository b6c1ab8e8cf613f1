#include "bio/BIO_ImageFileName.h"

#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringConv.h"

namespace bio {

namespace {

// The receiver's bytes in UTF-8; a byte the code page cannot read becomes "_".
std::string Transcode(const std::string& name)
{
    try {
        return glo::ToUtf8(name, glo::SystemLocale());
    } catch (const glo::Exception_t&) {
        std::string ascii;
        for (char c : name)
            ascii += static_cast<unsigned char>(c) < 0x80 ? c : '_';
        return ascii;
    }
}

} // namespace

std::string ImageFileName(const ImageEntry_t& entry)
{
    const std::string utf8 = Transcode(entry.name);
    std::string clean;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\')
            continue;
        if (clean.empty() && c == '.')
            continue;
        clean += c;
    }
    if (clean.size() > MaxImageFileNameBytes) {
        std::size_t cut = MaxImageFileNameBytes;
        // Never split a UTF-8 sequence: back up over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(clean[cut]) & 0xC0) == 0x80)
            --cut;
        clean.resize(cut);
    }
    if (clean.empty())
        clean = "Image" + std::to_string(entry.handle);
    return clean;
}

std::string ImageFilePath(const std::string& folder, const ImageEntry_t& entry)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + ImageFileName(entry) + ".bmp";
}

} // namespace bio
