/*
 * Unpacks a display's vendor number into letters and looks those up in a fixed table of maker
 * names. GetManufacturerName takes its key from VendorCodeOf or from the caller's text and falls
 * back to that key, so an unlisted maker still shows its code. The table is built at the first
 * look-up and only read after that.
 */
#include "shared/displays/ManufacturerCodes.h"

#include <QHash>

namespace App {

namespace {

// Codes are matched without regard to letter case, as every text key is.
const QHash<QString, QString>& manuDict()
{
    // Keys must stand in upper case, because the look-up raises its key first; a lower-case entry
    // would never be found.
    static const QHash<QString, QString> table = {
        {"AAC", "Acer"},       {"ACR", "Acer"},        {"AOC", "AOC"},         {"AIC", "AG Neovo"},
        {"APP", "Apple"},      {"AST", "AST"},         {"ACI", "ASUS"},        {"AUO", "AUO"},
        {"AUS", "ASUS"},       {"BNQ", "BenQ"},        {"CMO", "Acer"},        {"CPL", "Compal"},
        {"CPQ", "Compaq"},     {"CPT", "Chunghwa"},    {"CTX", "CTX"},         {"DEC", "DEC"},
        {"DEL", "Dell"},       {"DPC", "Delta"},       {"DWE", "Daewoo"},      {"EIZ", "Eizo"},
        {"ELS", "ELSA"},       {"ENC", "Eizo"},        {"EPI", "Envision"},    {"FCM", "Funai"},
        {"FUJ", "Fujitsu"},    {"FUS", "Fujitsu"},     {"GSM", "LG"},          {"FPD", "Gateway"},
        {"GWY", "Gateway"},    {"HEI", "Hyundai"},     {"HIT", "Hyundai"},     {"HSL", "Hansol"},
        {"HSG", "HannsG"},     {"HSP", "Hannspree"},   {"HTC", "Hitachi"},     {"HWP", "HP"},
        {"IBM", "IBM"},        {"ICL", "Fujitsu"},     {"IOC", "Innocn"},      {"IOD", "Iodata"},
        {"IVM", "Iiyama"},     {"KDS", "KDS"},         {"LAC", "LaCie"},       {"LEN", "Lenovo"},
        {"LGD", "LG"},         {"LGE", "LG"},          {"LPL", "LG"},          {"MGC", "MAG"},
        {"MAX", "Belinea"},    {"MEI", "Panasonic"},   {"MEL", "Mitsubishi"},  {"MS_", "Panasonic"},
        {"MSI", "MSI"},        {"NAN", "Nanao"},       {"NEC", "NEC"},         {"NOK", "Nokia"},
        {"NVD", "Nvidia"},     {"NVT", "Nvidia"},      {"OPT", "Optoma"},      {"PBH", "Packard Bell"},
        {"PHL", "Philips"},    {"QUA", "Quato"},       {"REL", "Relisys"},     {"SAM", "Samsung"},
        {"SMC", "Samtron"},    {"STN", "Samtron"},     {"SAN", "Sanyo"},       {"SHP", "Sharp"},
        {"SBI", "Smarttech"},  {"SGI", "SGI"},         {"SNY", "Sony"},        {"SRC", "Shamrock"},
        {"SUN", "Sun"},        {"SEC", "HP"},          {"TAT", "Tatung"},      {"TOS", "Toshiba"},
        {"TSB", "Toshiba"},    {"VSC", "ViewSonic"},   {"WAC", "Wacom"},       {"WHS", "Westinghouse"},
        {"ZCM", "Zenith"},     {"UNK", "Unknown"},     {"_YV", "Fujitsu"},
    };
    return table;
}

} // namespace

QString VendorCodeOf(std::int64_t vendorNumber)
{
    // The unsigned cast keeps the low 16 bits of a negative number too: -1 gives 0xFFFF, whose
    // three fields are each 31 and yield no letter.
    const auto v = static_cast<std::uint16_t>(static_cast<std::uint64_t>(vendorNumber) & 0xFFFFu);
    QString code;
    // The highest field is the first letter. 0x10AC holds 4, 5 and 12, which spell "DEL", and the
    // table turns that into "Dell".
    for (int shift : {10, 5, 0}) {
        const int n = (v >> shift) & 0x1F;
        if (n >= 1 && n <= 26)
            code.append(QChar('A' + n - 1));
    }
    return code;
}

QString GetManufacturerName(std::int64_t vendorNumber, const QString& code)
{
    // A number other than 0 decides alone, even when it yields no letters: for 0x8000 the key is
    // empty, the code text is not consulted and the answer is empty.
    const QString key = vendorNumber != 0 ? VendorCodeOf(vendorNumber) : code;
    // The fallback is the key before it was raised, so an unlisted "xyz" comes back in its own
    // letter case.
    return manuDict().value(key.toUpper(), key);
}

} // namespace App
