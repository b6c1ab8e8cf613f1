#pragma once
// The transfer page: the receiver's images by category, each with a swatch of its transparent
// colour; the user picks images and a folder (or, for a screen capture, a file), and the device
// moves them. Receiving asks before it replaces bitmap files.

#include "afx/qt/AFX_Ctrl.h"
#include "app/qt/PropertyPage.h"
#include "bio/BIO_Packets.h"
#include "glo/GLO_Optional.h"

#include <QComboBox>
#include <QIcon>
#include <QTreeWidget>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace app {

inline constexpr std::uint32_t TransferImagePageTemplate = 137;
inline constexpr unsigned ItemCategory = 1014;
inline constexpr unsigned ItemImageList = 1015;
inline constexpr unsigned ItemTransferText = 1016;
inline constexpr unsigned ItemSelectAll = 1018;
inline constexpr std::uint32_t TransferHeadingString = 9723;
inline constexpr std::uint32_t CategoryLabelString = 9717;
inline constexpr std::uint32_t SelectAllCaptionString = 9718;
// At most this many existing files are named in the question.
inline constexpr std::size_t ListedExistingFiles = 10;

class TransferImagePage_t : public PropertyPage_t {
public:
    TransferImagePage_t();

    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;

    // "(r, g, b)" of the transparent colour, else string 2027.
    static std::string TransparentColourText(const bio::ImageEntry_t& image);

    // What the last Next did, for the finish page.
    const glo::Optional_t<std::filesystem::path>& GetCapturePath() const noexcept { return m_capturePath; }
    const std::vector<bio::ImageEntry_t>& GetChosenImages() const noexcept { return m_chosen; }

protected:
    void BuildLayout() override;
    void OnCategoryChanged();
    void OnSelectAll();
    void BuildColourSwatches();
    // False when the page must stay.
    bool CaptureScreenToFile();

private:
    bool IsListed(const bio::ImageEntry_t& image) const;
    const QIcon& SwatchOf(const bio::ImageEntry_t& image) const;
    void AddRow(const QString& colour, const QIcon& swatch, const QString& name, int record);
    // The question before existing files are replaced; true when the transfer may go on.
    bool MayReplace(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& fileNames);

    afx::Ctrl_t<QComboBox> m_category;
    afx::Ctrl_t<QTreeWidget> m_list;
    std::vector<QIcon> m_swatches;
    std::map<std::int32_t, int> m_swatchMap;
    std::string m_lastCategory;
    std::vector<bio::ImageEntry_t> m_chosen;
    glo::Optional_t<std::filesystem::path> m_capturePath;
};

} // namespace app
