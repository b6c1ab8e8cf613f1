// The one place where the map layer asks the product directory for the current product.

#include "mpl/MPL_Exception.h"

namespace mpl {

std::string CurrentProductLine()
{
    // The product directory is not part of the program yet: no product can be named.
    return "Current Product: unknown\n";
}

} // namespace mpl
