#pragma once
// A handheld status document read from its file: the one a user's status conduit keeps in the
// user's folder, or any other path (the sibling navigation product's "PathoryInfo.xml").

#include "ps1/PS1_PdaStatus.h"
#include "xml/XML_WildcardPtr.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace plm {

// The user's folder, the status conduit's folder and its file (the conduit manager must be
// bound). Error_t.
std::filesystem::path PdaStatusFilePath(std::uint32_t userId);

class PdaStatusFile_t {
public:
    // The file at the path.
    explicit PdaStatusFile_t(std::filesystem::path path) : m_path(std::move(path)) {}
    // The status file of the synchronisation user of that name.
    struct ForUser_t {};
    PdaStatusFile_t(ForUser_t, const std::string& userName);

    // Reads and validates the file; file and XML failures pass out, the held document stays.
    void Read();

    const std::filesystem::path& GetPath() const noexcept { return m_path; }
    const xml::WildcardPtr_t& GetDocument() const noexcept { return m_document; }
    // The document read, which must be a status document: a file of another root or namespace
    // is an xml::Exception_t naming what it held.
    ps1::PdaStatus_t& GetStatus() const;

private:
    xml::WildcardPtr_t m_document;
    std::filesystem::path m_path;
};

} // namespace plm
