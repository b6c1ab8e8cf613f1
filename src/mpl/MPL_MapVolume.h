#pragma once
// An image handle together with the code-page locale of the tile or index that holds it: what
// the tile reader's records receive and keep.

#include "glo/GLO_Locale.h"
#include "mpl/MPL_DiskImage.h"

namespace mpl {

class MapVolume_t {
public:
    MapVolume_t() = default;
    explicit MapVolume_t(const DiskImage_t& image, const glo::Locale_t& locale = glo::Locale_t())
        : m_image(image), m_locale(locale) {}

    const DiskImage_t& GetImage() const noexcept { return m_image; }
    const glo::Locale_t& GetLocale() const noexcept { return m_locale; }
    void SetLocale(const glo::Locale_t& locale) { m_locale = locale; }
    dsk::Partition_t* GetPartition() const noexcept { return m_image.GetPartition(); }
    bool IsOpened() const noexcept { return m_image.IsOpened(); }

private:
    DiskImage_t m_image;
    glo::Locale_t m_locale;
};

} // namespace mpl
