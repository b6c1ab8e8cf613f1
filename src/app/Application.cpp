#include "app/Application.h"

#include "glo/GLO_ApplicationInfo.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_Locale.h"
#include "glo/GLO_StringResource.h"
#include "win/WIN_Exception.h"

#include <exception>
#include <iostream>

namespace app {

namespace {

// A message box of the terminal program: its text on standard error, no waiting for a key.
void ShowMessage(const std::string& text)
{
    std::cerr << text << std::endl;
}

} // namespace

Application_t::Application_t() = default;

Application_t::~Application_t() = default;

int Application_t::Run()
{
    InitInstance();
    return ExitInstance();
}

bool Application_t::InitInstance()
{
    // The language-module step lies outside the catch ladder: its failure makes no report.
    if (!LoadLanguageModuleStep())
        return false;

    try {
        StartUp();
    } catch (const win::StructuredException_t& fault) {
        ReportFatal("Application", 122, fault.GetMessage());
    } catch (const glo::Exception_t& failure) {
        ReportFatal(failure.GetSourceFile(), failure.GetLine(), failure.GetMessage());
    } catch (const std::exception& failure) {
        ReportFatal("Application", 130, failure.what());
    } catch (...) {
        ReportFatal("Application", 134, {});
    }
    return false;
}

int Application_t::ExitInstance()
{
    if (m_transferResult)
        return m_transferResult.Get() ? 0 : 1;
    return m_frameworkExitCode;
}

bool Application_t::LoadLanguageModuleStep()
{
    try {
        glo::LanguageModuleHandle();
        return true;
    } catch (const win::Error_t&) {
        ShowMessage(LanguageModuleMessage);
        m_frameworkExitCode = 1;
        return false;
    }
}

void Application_t::StartUp()
{
    win::InstallSeTranslator();

    // Multi-byte walks and name comparisons work in the system's code page from here on.
    glo::SetCurrentLocale(glo::SystemLocale().Name());

    const glo::ApplicationInfo_t& info = glo::GetApplicationInfo();
    if (info.GetBuildType() == "Release" && !glo::IsReleaseBuilder(info))
        throw glo::Assert_t("Application", 81);

    // The registry root, the error reporter, the command line and the wizard follow here.
}

void Application_t::ReportFatal(const char* sourceFile, int line, const std::string& message)
{
    // Until the fatal-error report exists, the failure goes to standard error.
    ShowMessage(glo::GetApplicationInfo().GetProductName() + ": fatal error in " + sourceFile + ", line " +
                std::to_string(line) + (message.empty() ? std::string() : ": " + message));
    m_frameworkExitCode = 1;
}

} // namespace app
