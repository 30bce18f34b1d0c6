#include "files/Base64Decoder.h"

#include "files/PayloadLink.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace Model {

namespace {

constexpr std::uint8_t invalid = 0xff;

constexpr std::array<std::uint8_t, 256> makeTable()
{
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table)
        entry = invalid;
    for (int i = 0; i < 26; ++i) {
        table[std::size_t('A' + i)] = std::uint8_t(i);
        table[std::size_t('a' + i)] = std::uint8_t(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        table[std::size_t('0' + i)] = std::uint8_t(52 + i);
    table[std::size_t('+')] = 62;
    table[std::size_t('/')] = 63;
    return table;
}

constexpr std::array<std::uint8_t, 256> values = makeTable();

// Groups of four characters decoded before they are checked: small enough
// that a damaged text costs little past its damage, large enough that the
// checks cost nothing.
constexpr qsizetype groupsAPiece = qsizetype(1) << 16;

// Decodes whole groups; false when a character is outside the alphabet.
bool decodeGroups(std::uint8_t const* from, qsizetype groups, std::uint8_t* to)
{
    std::uint32_t bad = 0;
    for (qsizetype q = 0; q < groups; ++q, from += 4, to += 3) {
        std::uint32_t const a = values[from[0]];
        std::uint32_t const b = values[from[1]];
        std::uint32_t const c = values[from[2]];
        std::uint32_t const d = values[from[3]];
        bad |= a | b | c | d;
        std::uint32_t const bits = (a << 18) | (b << 12) | (c << 6) | d;
        to[0] = std::uint8_t(bits >> 16);
        to[1] = std::uint8_t(bits >> 8);
        to[2] = std::uint8_t(bits);
    }
    // Valid values fit in six bits; the invalid mark sets the seventh.
    return (bad & 0x40) == 0;
}

bool checkGroups(std::uint8_t const* from, qsizetype groups)
{
    std::uint32_t bad = 0;
    for (qsizetype i = 0; i < groups * 4; ++i)
        bad |= values[from[i]];
    return (bad & 0x40) == 0;
}

} // namespace

bool Base64Decoder::decode(char const* text, qsizetype size, QByteArray* out, qsizetype most,
                           quint32* checksum)
{
    if (out)
        out->clear();
    quint32 sum = 0;
    qsizetype length = size;
    if (length > 0 && text[length - 1] == '=') {
        --length;
        if (length > 0 && text[length - 1] == '=')
            --length;
        if (size % 4 != 0)
            return false;
    }
    // Any padding left is in the middle of the text, where it is refused
    // below as any other character outside the alphabet.
    qsizetype const groups = length / 4;
    qsizetype const rest = length % 4;
    qsizetype const total = groups * 3 + (rest > 1 ? rest - 1 : 0);
    if (total > most)
        return false;
    auto const* from = reinterpret_cast<std::uint8_t const*>(text);

    QByteArray decoded;
    for (qsizetype done = 0; done < groups;) {
        qsizetype const piece = std::min(groupsAPiece, groups - done);
        if (out) {
            qsizetype const used = done * 3;
            // Room for what was checked twice over at most, never for what
            // the text's length alone promises.
            if (used + piece * 3 > decoded.capacity())
                decoded.reserve(std::min(total, std::max(used + piece * 3, 2 * used)));
            decoded.resize(used + piece * 3);
            if (!decodeGroups(from, piece, reinterpret_cast<std::uint8_t*>(decoded.data()) + used))
                return false;
        } else if (!checkGroups(from, piece)) {
            return false;
        }
        if (checksum)
            sum = PayloadLink::checksumOf(QByteArrayView(from, piece * 4), sum);
        from += piece * 4;
        done += piece;
    }

    std::uint32_t bits = 0;
    for (qsizetype i = 0; i < rest; ++i) {
        std::uint8_t const value = values[from[i]];
        if (value == invalid)
            return false;
        bits = (bits << 6) | value;
    }
    if (checksum)
        *checksum = PayloadLink::checksumOf(QByteArrayView(from, text + size - reinterpret_cast<char const*>(from)), sum);
    if (!out)
        return true;
    if (rest == 2) {
        decoded.append(char(bits >> 4));
    } else if (rest == 3) {
        decoded.append(char(bits >> 10));
        decoded.append(char(bits >> 2));
    }
    // Empty text decodes to empty bytes, not to none.
    if (decoded.isNull())
        decoded = QByteArray("");
    *out = std::move(decoded);
    return true;
}

} // namespace Model
