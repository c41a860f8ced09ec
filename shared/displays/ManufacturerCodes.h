#pragma once
// Manufacturer names of displays from their plug-and-play vendor ids.

#include <QString>

#include <cstdint>

namespace App {

// The vendor id's letters: the low 16 bits hold three 5-bit letter numbers
// (bits 14-10, 9-5, 4-0; 1 is "A"). Numbers outside 1..26 give no letter, so the
// code can be shorter than three letters or empty. Bit 15 and higher bits are ignored.
QString VendorCodeOf(std::int64_t vendorNumber);

// The manufacturer's name for a vendor number; with vendor number 0 the code text
// is looked up instead. A code the table lacks comes back as the code itself.
QString GetManufacturerName(std::int64_t vendorNumber, const QString& code);

} // namespace App
