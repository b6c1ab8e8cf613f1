#pragma once
// The one way a receiver's image name becomes a file name: the overwrite question, the
// transfer and any later listing all go through it, so that they agree on the file.

#include "bio/BIO_Packets.h"

#include <filesystem>
#include <vector>

namespace bio {

// The longest file name this makes, in bytes, before ".bmp" is added: room is left for the
// temporary name a bitmap is first written to.
inline constexpr std::size_t MaxImageFileNameBytes = 200;

// The name (a text of the program's code page) made a file name: its UTF-8 without path
// separators, NUL and control characters and leading dots, cut on a character boundary to
// MaxImageFileNameBytes. A name that leaves nothing becomes "Image" and the handle in decimal.
// The extension is not part of it.
std::filesystem::path ImageFileName(const ImageEntry_t& entry);

// The folder, ImageFileName and ".bmp".
std::filesystem::path ImageFilePath(const std::filesystem::path& folder, const ImageEntry_t& entry);

// The file names of one transfer's images, in their order, made distinct so that no image
// overwrites another's file: a name an earlier image took (letter case aside, for drives that
// ignore it) gets "_" and the image's handle, as often as needed.
std::vector<std::filesystem::path> ImageFileNames(const std::vector<ImageEntry_t>& entries);
// The folder, each of ImageFileNames and ".bmp".
std::vector<std::filesystem::path> ImageFilePaths(const std::filesystem::path& folder,
                                                  const std::vector<ImageEntry_t>& entries);

} // namespace bio
