#include "image/HexToByte.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hex {
void PairsToBytes(const char* text, std::size_t pairs, std::uint8_t* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // 32 characters to 16 bytes at a time, with the rule of PairToByte: a pair
    // with a character that is not a hex digit gives 0.
    auto digits = [&](__m128i c, __m128i& valid) {
        const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
        const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
        const __m128i l = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
        const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(5)), l);
        valid = _mm_or_si128(isDigit, isLetter);
        return _mm_or_si128(_mm_and_si128(d, isDigit),
                            _mm_and_si128(_mm_add_epi8(l, _mm_set1_epi8(10)), isLetter));
    };
    auto bytes = [&](const char* p) {
        __m128i valid;
        const __m128i v = digits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), valid);
        // In each 16-bit lane the first character of the pair is the low byte.
        const __m128i byte = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), 4),
                                          _mm_srli_epi16(v, 8));
        const __m128i pairValid = _mm_cmpeq_epi16(valid, _mm_set1_epi16(-1));
        return _mm_and_si128(byte, pairValid);
    };
    for (; i + 16 <= pairs; i += 16) {
        const __m128i a = bytes(text + 2 * i);
        const __m128i b = bytes(text + 2 * i + 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < pairs; ++i)
        out[i] = PairToByte(text[2 * i], text[2 * i + 1]);
}
} // namespace hex
