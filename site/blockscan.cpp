/*
 * Finds candidate keyword positions by testing three neighbouring bytes against sets built once
 * from g_linkRules. The AVX2 and SSE2 masks and the one-position test all draw on those sets, so
 * they agree on what counts as a candidate. Callers get a scan through the list of those available
 * here, whose first entry is taken as the fastest.
 */
#include "site/blockscan.h"

#include "site/linkrules.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The bytes that can stand first, second and third in a keyword, each set padded to eight
// with repeats so the scan below has a fixed shape.
struct ByteSets {
    unsigned char set[3][8];
    ByteSets() {
        int count[3] = {0, 0, 0};
        for (int r = 0; r < kLinkRuleCount; ++r) {
            const auto* k = reinterpret_cast<const unsigned char*>(g_linkRules[r].pszKeyword);
            for (int i = 0; i < 3; ++i) {
                bool seen = false;
                for (int j = 0; j < count[i]; ++j)
                    seen = seen || set[i][j] == k[i];
                // There is room for eight distinct bytes per position; a ninth would be left out,
                // and the scans would then pass over keywords that need it.
                if (!seen && count[i] < 8)
                    set[i][count[i]++] = k[i];
            }
        }
        for (int i = 0; i < 3; ++i)
            for (int j = count[i]; j < 8; ++j)
                set[i][j] = set[i][0];
    }
};

const ByteSets& Bytes() {
    static const ByteSets kBytes;
    return kBytes;
}

#if defined(__x86_64__) && defined(__GNUC__)
__m256i g_avx2Sets[3][8];

__attribute__((target("avx2"))) bool InitAvx2Sets() {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 8; ++j)
            g_avx2Sets[i][j] = _mm256_set1_epi8(char(Bytes().set[i][j]));
    return true;
}

// The target attribute compiles this for AVX2 whatever the build flags, so it may be called only
// once the processor is known to have it.
__attribute__((target("avx2"))) unsigned MaskAvx2(const char* t) {
    static const bool kReady = InitAvx2Sets();
    (void)kReady;
    const auto& sets = g_avx2Sets;
    __m256i hits = _mm256_set1_epi8(char(-1));
    const __m256i fold = _mm256_set1_epi8(0x20);
    for (int i = 0; i < 3; ++i) {
        // Loading from t + i lines up byte i of each candidate with the lane of its start, so the
        // last load reaches t + 33. Folding turns 'H' (0x48) into 'h' (0x68).
        __m256i v =
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i)), fold);
        __m256i any = _mm256_setzero_si256();
        for (int j = 0; j < 8; ++j)
            any = _mm256_or_si256(any, _mm256_cmpeq_epi8(v, sets[i][j]));
        // A lane stays 0xFF only while all three positions match; movemask then takes one bit per
        // lane.
        hits = _mm256_and_si256(hits, any);
    }
    return unsigned(_mm256_movemask_epi8(hits));
}
#endif

#if defined(__SSE2__)
unsigned MaskSse2(const char* t) {
    static const auto* sets = [] {
        static __m128i v[3][8];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 8; ++j)
                v[i][j] = _mm_set1_epi8(char(Bytes().set[i][j]));
        return v;
    }();
    __m128i hits = _mm_set1_epi8(char(-1));
    const __m128i fold = _mm_set1_epi8(0x20);
    for (int i = 0; i < 3; ++i) {
        __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i)), fold);
        __m128i any = _mm_setzero_si128();
        for (int j = 0; j < 8; ++j)
            any = _mm_or_si128(any, _mm_cmpeq_epi8(v, sets[i][j]));
        hits = _mm_and_si128(hits, any);
    }
    // Sixteen lanes fill only bits 0 to 15; the rest are zero.
    return unsigned(_mm_movemask_epi8(hits));
}
#endif

} // namespace

bool MayBeginKeyword(const char* t) {
    const ByteSets& bytes = Bytes();
    for (int i = 0; i < 3; ++i) {
        bool any = false;
        for (int j = 0; j < 8; ++j)
            any = any || bytes.set[i][j] == (static_cast<unsigned char>(t[i]) | 0x20);
        if (!any)
            return false;
    }
    return true;
}

std::vector<BlockScan> BlockScansOnThisMachine() {
    std::vector<BlockScan> scans;
#if defined(__x86_64__) && defined(__GNUC__)
    // Checked at run time, while SSE2 is settled by the build. Keep wider scans first, since
    // FastestBlockScan takes the front.
    if (__builtin_cpu_supports("avx2"))
        scans.push_back({"avx2", MaskAvx2, 32});
#endif
#if defined(__SSE2__)
    scans.push_back({"sse2", MaskSse2, 16});
#endif
    return scans;
}

BlockScan FastestBlockScan() {
    std::vector<BlockScan> scans = BlockScansOnThisMachine();
    return scans.empty() ? BlockScan{"none", nullptr, 0} : scans.front();
}
