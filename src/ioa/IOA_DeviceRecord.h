#pragma once
// A receiver that discovery found: where it is, the name to show, and what it announced.

#include "ioa/IOA_ProductData.h"
#include "ioa/IOA_Protocols.h"

#include <string>

namespace ioa {

struct DeviceRecord_t {
    std::string portName; // serial port name or USB device path
    std::string displayName;
    Protocols_t protocols;
    ProductData_t productData;
};

} // namespace ioa
