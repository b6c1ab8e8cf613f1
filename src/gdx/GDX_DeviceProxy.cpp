/*
 * Answers each question about the handheld by reading its status file again. WithStatus opens and
 * parses the file, then passes the status document to a lambda. It turns any glo::Exception_t on
 * the way into glo::CommunicationsError_t carrying the failure's text. The constructor checks only
 * that the file exists when the proxy is made.
 */
#include "gdx/GDX_DeviceProxy.h"

#include "plm/PLM_PdaStatusFile.h"
#include "win/WIN_FoundFile.h"
#include "win/WIN_SmartTempFile.h"
#include "xml/XML_ParserStringConverter.h"

#include <functional>

namespace gdx {

namespace {

// Reads the status file and hands its document on; every failure on the way is a failure to
// talk to the handheld.
template <class Use>
auto WithStatus(const std::filesystem::path& path, Use use)
{
    try {
        plm::PdaStatusFile_t file(path);
        file.Read();
        // The lambda's result type becomes WithStatus's own: GetName gets a string back and
        // GetUnitId a number.
        return use(file.GetStatus());
    } catch (const glo::Exception_t& failure) {
        throw glo::CommunicationsError_t(GLO_HERE, failure.what());
    }
}

} // namespace

const std::filesystem::path& ProxyDescriptionPath()
{
    // A function-local static, so the path is built on the first call only and every later call
    // returns the same object.
    static const std::filesystem::path path = win::TempFolder() / "PathoryInfo.xml";
    return path;
}

DeviceProxy_t::DeviceProxy_t(const std::filesystem::path& path) : m_path(path)
{
    win::FoundFile_t found;
    found.Find(path);
    glo::Verify(!found.IsEmpty(), GLO_HERE);
}

const std::string& DeviceProxy_t::GetName() const
{
    // The name is kept in a mutable member so that a const method can return a reference. Each
    // call overwrites it with what the file says now.
    m_name = WithStatus(m_path, [](const ps1::PdaStatus_t& status) {
        if (status.displayName.IsPresent())
            return xml::ParserStringConverter_t(status.displayName.Get().GetValue()).GetNativeText();
        std::string description =
            xml::ParserStringConverter_t(status.productData.productDescription.GetValue()).GetNativeText();
        // Everything from the first " Software" onward is cut, so "Abc Software 2" becomes "Abc".
        // A description without that text is returned whole.
        const std::size_t software = description.find(" Software");
        if (software != std::string::npos)
            description.erase(software);
        return description;
    });
    return m_name;
}

const std::set<int>& DeviceProxy_t::GetDataTypes() const
{
    static const std::set<int> types{8, 9};
    return types;
}

std::uint32_t DeviceProxy_t::GetUnitId()
{
    return WithStatus(m_path, [](const ps1::PdaStatus_t& status) { return status.unitId.GetValue(); });
}

} // namespace gdx
