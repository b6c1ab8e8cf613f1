// The one place where the map layer asks the product directory for the current product.

#include "mpl/MPL_Exception.h"
#include "tdb/TDB_ProductDir.h"

namespace mpl {

std::string CurrentProductLine()
{
    try {
        const tdb::ProductDir_t& directory = tdb::ProductDir_t::Instance();
        const tdb::Product_t& product = directory.GetProduct(directory.currentProductId);
        return "Current Product: " + product.name + " " + std::to_string(product.productId) + "\n";
    } catch (const glo::Exception_t&) {
        // No products installed, or a record or product file that does not read: the failure
        // being reported stays what it is.
        return "Current Product: unknown\n";
    }
}

} // namespace mpl
