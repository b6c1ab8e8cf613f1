/*
 * Locates a user's status-conduit file and reads it. The conduit manager supplies the conduit's
 * folder and file names, which are joined under the user's folder. The file is read into a
 * wildcard XML document, which GetStatus narrows to a status document.
 */
#include "plm/PLM_PdaStatusFile.h"

#include "plm/PLM_Conduit.h"
#include "plm/PLM_Exception.h"
#include "plm/PLM_Libraries.h"
#include "plm/PLM_Utilities.h"
#include "glo/GLO_StringConv.h"
#include "xml/XML_Exception.h"
#include "xml/XML_IStream.h"

namespace plm {

namespace {

constexpr std::int32_t kFileBuffer = 256;

} // namespace

std::filesystem::path PdaStatusFilePath(std::uint32_t userId)
{
    detail::Bind(os::palm::Library_t::ConduitManager);
    char folder[PathBufferSize] = {};
    std::int32_t size = PathBufferSize;
    // Needs the conduit manager bound; the Bind above asserts a live guard when it is not yet
    // bound.
    std::int32_t code = os::palm::ConduitFolder(PdaStatusConduit.creator, folder, &size);
    if (code != 0)
        throw Error_t(GLO_HERE, code);
    char file[kFileBuffer] = {};
    size = kFileBuffer;
    code = os::palm::ConduitFile(PdaStatusConduit.creator, file, &size);
    if (code != 0)
        throw Error_t(GLO_HERE, code);
    // Terminators are forced in case the library filled a buffer to the end.
    folder[PathBufferSize - 1] = '\0';
    file[kFileBuffer - 1] = '\0';
    // The conduit names its folder and file in the file system's bytes.
    return GetUserFolder(userId) / folder / file;
}

// GetUserId loads the libraries itself; the path lookup then relies on the conduit manager being
// bound.
PdaStatusFile_t::PdaStatusFile_t(ForUser_t, const std::string& userName)
    : m_path(PdaStatusFilePath(GetUserId(userName)))
{
}

void PdaStatusFile_t::Read()
{
    xml::IFileStream_t stream(m_path, ps1::NamespaceRegistry());
    m_document.ReadFrom(stream);
}

ps1::PdaStatus_t& PdaStatusFile_t::GetStatus() const
{
    glo::Verify(m_document.Get() != nullptr, GLO_HERE);
    // The cast yields null for a root element of any other class, which is then reported together
    // with its namespace, or with empty quotes when the root has none.
    if (auto* status = dynamic_cast<ps1::PdaStatus_t*>(m_document.Get()))
        return *status;
    const xml::OptString_t& space = m_document->GetNamespaceUri();
    throw xml::Exception_t(GLO_HERE, glo::PathText(m_path) + ": not a handheld status document (root in namespace \"" +
                                         (space.IsPresent() ? xml::ToNative(space.Get()) : std::string()) + "\")");
}

} // namespace plm
