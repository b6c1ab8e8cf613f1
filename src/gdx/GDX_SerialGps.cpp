/*
 * A GPS receiver on a serial port. Its settings panel offers transfer rates, and the chosen rate
 * is stored in the settings. Each unit query opens its own serial link at the fixed query rate and
 * reads through a protocol channel on that link. GetTransferRate reads the panel's selection, so
 * without a panel the default rate is used.
 */
#include "gdx/GDX_SerialGps.h"

#include "bio/BIO_Channel.h"
#include "gdx/GDX_Settings.h"
#include "glo/GLO_Exception.h"
#include "ioa/IOA_Channel.h"
#include "ios/IOS_SerialLink.h"

namespace gdx {

namespace {
bool IsSettingsType(int type)
{
    // Only types 0, 11, 12 and 16 have settings here.
    return type == 0 || type == 11 || type == 12 || type == 16;
}
} // namespace

SerialGps_t::SerialGps_t(const ioa::DeviceRecord_t& record)
    : Gps_t(record.protocols, record.productData), m_name(record.displayName), m_portName(record.portName)
{
}

SerialGps_t::~SerialGps_t() = default;

QWidget* SerialGps_t::GetSettingsPanel(const std::set<int>& requested, QWidget* parent)
{
    glo::Verify(HasSettings(requested), GLO_UNIT("GDX_SerialGps", 36));
    // The panel is built once; later calls return the same widget.
    if (!m_panel) {
        m_panel = MakePanel(PanelTemplate, RateCombo, parent);
        if (!m_panel)
            return nullptr;
        static const char* const rates[] = {"115200", "57600", "38400", "19200", "9600"};
        const std::string stored = GetSettings().SerialBaudRate.GetValue();
        // A stored rate that is not in the list leaves the first entry, 115200, selected.
        int selected = 0;
        for (int i = 0; i < 5; ++i) {
            m_panel->AddString(rates[i]);
            if (stored == rates[i])
                selected = i;
        }
        m_panel->SetCurSel(selected);
    }
    return m_panel->Widget();
}

std::uint32_t SerialGps_t::GetTransferRate()
{
    if (!m_panel)
        return DefaultTransferRate;
    const int selected = m_panel->GetCurSel();
    if (selected < 0)
        return DefaultTransferRate;
    const std::string text = m_panel->GetLBText(selected);
    // The selected text is stored before it is parsed.
    GetSettings().SerialBaudRate.Set(text);
    std::uint32_t rate = 0;
    // With at most nine digits the value stays below 1,000,000,000, so it fits in 32 bits. For
    // example, "57600" builds up as 5, 57, 576, 5760 and then 57600.
    bool digits = !text.empty() && text.size() <= 9;
    for (char c : text) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        rate = rate * 10 + static_cast<std::uint32_t>(c - '0');
    }
    glo::Verify(digits, GLO_UNIT("GDX_SerialGps", 121));
    return rate;
}

bool SerialGps_t::HasSettings(const std::set<int>& requested) const
{
    for (int type : requested)
        if (IsSettingsType(type))
            return true;
    return false;
}

bool SerialGps_t::HasSettingsForType(const int& type) const
{
    return IsSettingsType(type);
}

glo::AutoPtr_t<iol::Link_t> SerialGps_t::OpenLink()
{
    // Queries always run at QueryRate, whatever rate the panel shows.
    return glo::AutoPtr_t<iol::Link_t>(new ios::SerialLink_t(LinkAbortEvent(), m_portName, QueryRate));
}

std::uint32_t SerialGps_t::GetUnitId()
{
    // The link is owned by this call and lasts only as long as the query.
    const glo::AutoPtr_t<iol::Link_t> link = OpenLink();
    ioa::Channel_t channel(*link);
    return channel.ReceiveUnitId();
}

glo::Time_t SerialGps_t::GetDateTime()
{
    const glo::AutoPtr_t<iol::Link_t> link = OpenLink();
    ioa::Channel_t channel(*link);
    const ioa::TimeData_t t = channel.ReceiveTime();
    return glo::Time_t(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::vector<bio::ImageEntry_t> SerialGps_t::GetImageList()
{
    const glo::AutoPtr_t<iol::Link_t> link = OpenLink();
    bio::Channel_t channel(*link);
    return channel.GetImageList();
}

} // namespace gdx
