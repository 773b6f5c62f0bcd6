#pragma once
// Little-endian integers appended to a byte buffer, as the spreadsheet's records and the compound
// file's tables lay them out.
#include <cstdint>
#include <string>

namespace brevant::output::le {

inline void u8(std::string& b, uint8_t v) { b.push_back(char(v)); }
inline void u16(std::string& b, uint16_t v)
{
    const char x[2] = {char(v & 0xFF), char(v >> 8)};
    b.append(x, 2);
}
inline void u32(std::string& b, uint32_t v)
{
    const char x[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    b.append(x, 4);
}
inline void u64(std::string& b, uint64_t v)
{
    u32(b, uint32_t(v));
    u32(b, uint32_t(v >> 32));
}

} // namespace brevant::output::le
