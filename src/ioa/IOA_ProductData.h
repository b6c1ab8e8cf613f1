#pragma once
// The receiver's product data (packet 255): product id, software version and its description
// strings.

#include "iol/IOL_Packet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ioa {

class ProductData_t : public iol::Packet_t {
public:
    static constexpr std::uint16_t Id = 255;
    // Shown for a receiver whose product data carry no string at all.
    static constexpr const char* NoDescription = "GPS receiver";

    ProductData_t() : iol::Packet_t(Id) {}
    ProductData_t(std::uint16_t productId, std::int16_t softwareVersion, std::vector<std::string> descriptions)
        : iol::Packet_t(Id), m_productId(productId), m_softwareVersion(softwareVersion),
          m_descriptions(std::move(descriptions))
    {
    }
    ProductData_t(const ProductData_t&) = default;
    ProductData_t& operator=(const ProductData_t&) = default;

    // Wire: product id (u16), software version (s16), then zero-terminated strings to the end
    // of the data; text after the last zero byte is dropped. Changed only when both numbers
    // were there.
    void Decode(const iol::Frame_t& frame) override;
    iol::Frame_t Encode() const override;

    std::uint16_t GetProductId() const noexcept { return m_productId; }
    std::int16_t GetSoftwareVersion() const noexcept { return m_softwareVersion; }
    const std::vector<std::string>& GetDescriptions() const noexcept { return m_descriptions; }

    // The first string without its " Software" tail (or, when that is absent, its " software"
    // tail); NoDescription when the receiver sent no string.
    std::string Description() const;

private:
    std::uint16_t m_productId = 0;
    std::int16_t m_softwareVersion = 0;
    std::vector<std::string> m_descriptions;
};

} // namespace ioa
