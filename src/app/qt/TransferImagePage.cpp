/*
 * The page that picks images on the device and moves them. A category box filters a two-column
 * list of the sheet's images. On Next the page either hands the selected images and a chosen
 * folder to the device (WriteImages when sending, ReadImages when receiving) or saves one capture
 * to a bitmap file. Each activation rebuilds the swatches, sizes the columns, refills the
 * categories and returns to the last category by name. The direction comes from the XferDirection
 * setting, and the results are kept in m_chosen or m_capturePath.
 */
#include "app/qt/TransferImagePage.h"

#include "afx/AFX_MessageBoxTypes.h"
#include "afx/qt/AFX_FileDialog.h"
#include "afx/qt/AFX_FolderBrowser.h"
#include "afx/qt/AFX_Guard.h"
#include "afx/qt/AFX_InitControlMember.h"
#include "afx/qt/AFX_MessageBox.h"
#include "afx/qt/AFX_Text.h"
#include "app/Registry.h"
#include "app/qt/PageLayouts.h"
#include "app/qt/WizardSheet.h"
#include "bio/BIO_ImageFileName.h"
#include "gdx/GDX_Device.h"
#include "glo/GLO_Exception.h"
#include "glo/GLO_StringConv.h"
#include "glo/GLO_StringResource.h"
#include "win/WIN_File.h"
#include "win/WIN_Utilities.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace app {

namespace {

// Column 0 of each row holds the index of its image in the sheet's full list, or ScreenRecord.
constexpr int RecordRole = Qt::UserRole;
constexpr int SwatchSize = 12;
// The row of a receiver without image transfer stands for its screen.
constexpr int ScreenRecord = -1;

std::string String(std::uint32_t id)
{
    return glo::StringResource_t(id, GLO_HERE).GetText();
}

// The swatch map's key: the transparent colour as red + green x 256 + blue x 65536, -1 for none.
std::int32_t ColourKey(const bio::ImageEntry_t& image)
{
    // Red 10, green 20 and blue 30 give 10 + 5120 + 1966080 = 1971210; channels from 0 to 255 give
    // distinct keys, none equal to -1.
    const bio::D908ImgDef_t& d = image.definition;
    return d.HasTransparentColor() ? d.GetTransparentRed() + d.GetTransparentGreen() * 256 + d.GetTransparentBlue() * 65536
                                   : -1;
}

QIcon Swatch(const QColor& colour)
{
    QPixmap pixmap(SwatchSize, SwatchSize);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// The folder the browser starts in: the one last used while it exists, else the user's home.
std::filesystem::path StartFolder()
{
    const std::filesystem::path& last = GetRegistry().DefaultDirectory.GetValue();
    if (!last.empty() && win::IsFolder(last))
        return last;
    return afx::PathFromQString(QDir::homePath());
}

} // namespace

TransferImagePage_t::TransferImagePage_t() : PropertyPage_t(TransferImagePageTemplate) {}

void TransferImagePage_t::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    AddHeading(*this, *layout, TransferHeadingString);
    AddText(*this, *layout, QString(), ItemTransferText);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(Text(CategoryLabelString), this);
    auto* category = new QComboBox(this);
    afx::SetControlId(*category, ItemCategory);
    category->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(category);
    row->addWidget(label);
    row->addWidget(category, 1);
    layout->addLayout(row);

    auto* list = new QTreeWidget(this);
    afx::SetControlId(*list, ItemImageList);
    list->setRootIsDecorated(false);
    // Extended selection lets the user pick several rows, and OnWizardNext takes every selected
    // one.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setIconSize(QSize(SwatchSize, SwatchSize));
    list->setAllColumnsShowFocus(true);
    layout->addWidget(list, 1);

    auto* buttons = new QHBoxLayout;
    auto* selectAll = new QPushButton(Text(SelectAllCaptionString), this);
    afx::SetControlId(*selectAll, ItemSelectAll);
    // The button never becomes the default when it has focus, so Enter does not press it.
    selectAll->setAutoDefault(false);
    buttons->addWidget(selectAll);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // activated fires only on the user's choice and not on setCurrentIndex, so OnSetActive calls
    // OnCategoryChanged itself.
    QObject::connect(category, &QComboBox::activated, this, [this](int) { afx::Guard([this] { OnCategoryChanged(); }); });
    QObject::connect(selectAll, &QPushButton::clicked, this, [this] { afx::Guard([this] { OnSelectAll(); }); });
}

bool TransferImagePage_t::OnInitDialog()
{
    // The members are bound only here, after Create has built the layout.
    afx::InitControlMember(*this, ItemCategory, m_category);
    afx::InitControlMember(*this, ItemImageList, m_list);
    // Column 0 holds the colour with its swatch, column 1 the name, shown first.
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({Text(2024), Text(2025)});
    QHeaderView* header = m_list->header();
    glo::Verify(header != nullptr, GLO_UNIT("TransferImagePage", 118));
    header->setStretchLastSection(false);
    // Moving logical section 1 to visual position 0 shows the name first, while column 0 keeps the
    // colour, the swatch and the record.
    header->moveSection(header->visualIndex(1), 0);
    return PropertyPage_t::OnInitDialog();
}

// No transparent colour gives string 2027; otherwise the channels are written as text, for example
// (10, 20, 30).
std::string TransferImagePage_t::TransparentColourText(const bio::ImageEntry_t& image)
{
    const bio::D908ImgDef_t& d = image.definition;
    if (!d.HasTransparentColor())
        return String(2027);
    return "(" + std::to_string(d.GetTransparentRed()) + ", " + std::to_string(d.GetTransparentGreen()) + ", " +
           std::to_string(d.GetTransparentBlue()) + ")";
}

bool TransferImagePage_t::IsListed(const bio::ImageEntry_t& image) const
{
    // When receiving every image is listed; when sending, read-only images are left out.
    return GetRegistry().XferDirection.GetValue() == Registry_t::Receive || !image.readOnly;
}

void TransferImagePage_t::AddRow(const QString& colour, const QIcon& swatch, const QString& name, int record)
{
    // The item is added to m_list as it is made, so clearing the list removes it.
    auto* item = new QTreeWidgetItem(m_list.Get());
    item->setText(0, colour);
    item->setIcon(0, swatch);
    item->setText(1, name);
    item->setData(0, RecordRole, record);
}

bool TransferImagePage_t::OnSetActive()
{
    PropertyPage_t::OnSetActive();
    WizardSheet_t& sheet = GetSheet();
    sheet.SetWizardButtons(WizardSheet_t::WizBack | WizardSheet_t::WizNext);
    const bool sending = GetRegistry().XferDirection.GetValue() == Registry_t::Send;
    static_cast<QLabel&>(afx::GetDlgItem(*this, ItemTransferText)).setText(Text(sending ? 2015 : 2016));
    BuildColourSwatches();

    // The columns fit every row of every category.
    const bool images = sheet.SupportsImageTransfer();
    const std::vector<bio::ImageEntry_t>& list = sheet.GetImageList();
    // Rows are added here only to measure the columns. Column 0 fits its widest entry, column 1
    // takes the rest of the viewport (never below 0), and the list is cleared again before
    // OnCategoryChanged fills it.
    m_list->clear();
    if (images) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (IsListed(list[i]))
                AddRow(afx::ToQString(TransparentColourText(list[i])), SwatchOf(list[i]), afx::ToQString(list[i].name),
                       static_cast<int>(i));
    } else {
        AddRow(Text(2027), m_swatches.front(), Text(2021), ScreenRecord);
    }
    m_list->resizeColumnToContents(0);
    // A viewport 400 wide with column 0 at 120 gives column 1 a width of 280.
    m_list->setColumnWidth(1, std::max(0, m_list->viewport()->width() - m_list->columnWidth(0)));
    m_list->clear();

    m_category->clear();
    if (!images) {
        // Without image transfer the only category holds 0, which OnWizardNext takes as a screen
        // capture; sending in that case fails glo::Verify.
        glo::Verify(!sending, GLO_UNIT("TransferImagePage", 317));
        m_category->addItem(Text(2021), 0);
    } else {
        // Keying by id lists the categories in id order, one entry per id, named after the last
        // listed image that has that id.
        std::map<int, std::string> categories;
        for (const bio::ImageEntry_t& image : list)
            if (IsListed(image))
                categories[image.categoryId] = image.categoryName;
        for (const auto& [id, name] : categories)
            m_category->addItem(afx::ToQString(name), id);
    }
    m_category->setCurrentIndex(m_category->count() > 0 ? 0 : -1);
    // The first entry is current unless the saved name is found again. The match is the first
    // entry, in id order, whose text begins with that name, so an earlier entry that only starts
    // with it wins over the exact one.
    const int match = m_category->findText(afx::ToQString(m_lastCategory), Qt::MatchStartsWith);
    if (!m_lastCategory.empty() && match >= 0)
        m_category->setCurrentIndex(match);
    // OnCategoryChanged is called directly because setCurrentIndex does not emit activated; it
    // also records the category in m_lastCategory.
    OnCategoryChanged();
    return true;
}

void TransferImagePage_t::OnCategoryChanged()
{
    m_list->clear();
    WizardSheet_t& sheet = GetSheet();
    // Without image transfer the list holds only the screen row, made current.
    if (!sheet.SupportsImageTransfer()) {
        AddRow(Text(2027), m_swatches.front(), Text(2021), ScreenRecord);
        m_list->setCurrentItem(m_list->topLevelItem(0));
        return;
    }
    // An empty box (no listed images) leaves the list empty and m_lastCategory unchanged.
    if (m_category->currentIndex() < 0)
        return;
    m_lastCategory = afx::FromQString(m_category->currentText());
    const std::vector<bio::ImageEntry_t>& list = sheet.GetImageList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const bio::ImageEntry_t& image = list[i];
        // Rows match by category name, not by id, and each keeps i, its index in the sheet's full
        // list rather than its position among the rows.
        if (image.categoryName != m_lastCategory || !IsListed(image))
            continue;
        AddRow(afx::ToQString(TransparentColourText(image)), SwatchOf(image), afx::ToQString(image.name),
               static_cast<int>(i));
    }
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
}

const QIcon& TransferImagePage_t::SwatchOf(const bio::ImageEntry_t& image) const
{
    // at throws for a colour key that BuildColourSwatches did not see, so the swatches must be
    // built from the same list before any rows are added.
    return m_swatches.at(static_cast<std::size_t>(m_swatchMap.at(ColourKey(image))));
}

void TransferImagePage_t::OnSelectAll()
{
    m_list->selectAll();
}

void TransferImagePage_t::BuildColourSwatches()
{
    // Both are emptied first because each activation rebuilds them from the sheet's current list.
    m_swatches.clear();
    m_swatchMap.clear();
    WizardSheet_t& sheet = GetSheet();
    if (!sheet.SupportsImageTransfer()) {
        // Black masked by black: nothing shows.
        m_swatches.push_back(Swatch(Qt::transparent));
        return;
    }
    for (const bio::ImageEntry_t& image : sheet.GetImageList()) {
        const bio::D908ImgDef_t& d = image.definition;
        const std::int32_t key = ColourKey(image);
        // There is one swatch per distinct key; all images without a transparent colour share the
        // swatch at key -1.
        if (m_swatchMap.count(key) != 0)
            continue;
        // A swatch shows the transparent colour as a solid square; images without one share an
        // empty, fully masked swatch.
        m_swatches.push_back(Swatch(d.HasTransparentColor()
                                        ? QColor(d.GetTransparentRed(), d.GetTransparentGreen(), d.GetTransparentBlue())
                                        : QColor(Qt::transparent)));
        m_swatchMap[key] = static_cast<int>(m_swatches.size() - 1);
    }
}

int TransferImagePage_t::OnWizardNext()
{
    // Results of an earlier Next are dropped, so a Stay leaves neither a capture path nor chosen
    // images.
    m_capturePath.Reset();
    m_chosen.clear();
    WizardSheet_t& sheet = GetSheet();
    gdx::Device_t* device = sheet.GetDevice();
    glo::Verify(device != nullptr, GLO_HERE);
    // The category's data is masked to its low byte; no current category counts as 0, which saves
    // one capture to a file, as happens without image transfer.
    const int category = m_category->currentIndex() >= 0 ? m_category->currentData().toInt() & 0xFF : 0;
    if (!sheet.SupportsImageTransfer() || category == 0)
        return CaptureScreenToFile() ? PropertyPage_t::OnWizardNext() : Stay;

    std::vector<const QTreeWidgetItem*> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->isSelected())
            rows.push_back(m_list->topLevelItem(i));
    // With no row selected, string 2018 is shown and the page stays.
    if (rows.empty()) {
        afx::ShowMessageBox(String(2018), afx::MbOk, 0);
        return Stay;
    }
    const bool sending = GetRegistry().XferDirection.GetValue() == Registry_t::Send;
    // Cancelling the folder browser returns an empty path and keeps the page; a chosen folder
    // becomes the next start folder.
    const std::filesystem::path folder = afx::BrowseForFolder(this, StartFolder(), sending ? 2023 : 2022);
    if (folder.empty())
        return Stay;
    GetRegistry().DefaultDirectory.Set(folder);

    std::vector<bio::ImageEntry_t> chosen;
    const std::vector<bio::ImageEntry_t>& list = sheet.GetImageList();
    for (const QTreeWidgetItem* row : rows) {
        // The record indexes the sheet's list; the Verify also refuses ScreenRecord.
        const int record = row->data(0, RecordRole).toInt();
        glo::Verify(record >= 0 && static_cast<std::size_t>(record) < list.size(), GLO_HERE);
        chosen.push_back(list[static_cast<std::size_t>(record)]);
    }
    try {
        if (sending) {
            device->WriteImages(chosen, folder);
        } else {
            // When receiving, the user is asked before files already in the folder are replaced;
            // answering No keeps the page.
            if (!MayReplace(folder, bio::ImageFileNames(chosen)))
                return Stay;
            device->ReadImages(chosen, folder);
        }
    } catch (const gdx::IncompleteTransfer_t&) {
        return Stay;
    }
    m_chosen = std::move(chosen);
    return PropertyPage_t::OnWizardNext();
}

bool TransferImagePage_t::MayReplace(const std::filesystem::path& folder,
                                     const std::vector<std::filesystem::path>& fileNames)
{
    // Counts the names already present in the folder, each with .bmp added. symlink_status counts
    // a link even when it points nowhere, and a failed lookup counts as absent.
    std::size_t existing = 0;
    std::string list;
    for (std::filesystem::path name : fileNames) {
        name += ".bmp";
        std::error_code ignored;
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder / name, ignored)))
            continue;
        // Only the first ListedExistingFiles names are listed; with that limit at N and N + 3
        // files present, string 2036 reports the other 3.
        if (++existing <= ListedExistingFiles)
            list += glo::PathText(name) + "\n";
    }
    if (existing == 0)
        return true;
    std::string question = glo::StringResource_t(2035, GLO_HERE).Format(glo::PathText(folder), GLO_HERE) + "\n\n" + list;
    if (existing > ListedExistingFiles)
        question += glo::StringResource_t(2036, GLO_HERE).Format(std::to_string(existing - ListedExistingFiles), GLO_HERE) +
                    "\n";
    question += "\n" + String(2037);
    return afx::ShowMessageBox(question, afx::MbYesNo, 0) == afx::IdYes;
}

bool TransferImagePage_t::CaptureScreenToFile()
{
    // An empty path from the save dialog returns false, and the page stays.
    const std::filesystem::path path = afx::GetSaveFileName(this, "bmp", String(2020));
    if (path.empty())
        return false;
    WizardSheet_t& sheet = GetSheet();
    gdx::Device_t* device = sheet.GetDevice();
    try {
        if (sheet.SupportsImageTransfer()) {
            // With image transfer the capture reads the first row's image into the file; an empty
            // list gives ScreenRecord, which glo::Verify refuses.
            const QTreeWidgetItem* first = m_list->topLevelItem(0);
            const int record = first != nullptr ? first->data(0, RecordRole).toInt() : ScreenRecord;
            glo::Verify(record >= 0 && static_cast<std::size_t>(record) < sheet.GetImageList().size(), GLO_UNIT("TransferImagePage", 518));
            device->ReadImage(sheet.GetImageList()[static_cast<std::size_t>(record)], path);
        } else {
            std::vector<unsigned char> info, pixels;
            // Otherwise the device's screen arrives as bitmap info and pixel bytes, which are
            // written to the file as a bitmap.
            device->CaptureScreen(info, pixels);
            win::WriteBitmapFile(path, info, pixels);
        }
    } catch (const gdx::IncompleteTransfer_t&) {
        return false;
    }
    m_capturePath = path;
    return true;
}

} // namespace app
