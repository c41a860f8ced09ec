#include "engine/colour/LabHueLanes.h"

#include "engine/colour/LabHue.h"

namespace trelmo {

void chromaHueLanes(const float* a, const float* b, float* C, float* h) {
    float ia[kLabHueLanes], ib[kLabHueLanes];
    for (int i = 0; i < kLabHueLanes; i++) {
        ia[i] = a[i];
        ib[i] = b[i];
    }
    for (int i = 0; i < kLabHueLanes; i++)
        chromaHue(ia[i], ib[i], C[i], h[i]);
}

void abFromChromaHueLanes(const float* C, const float* h, float* a, float* b) {
    float iC[kLabHueLanes], ih[kLabHueLanes];
    for (int i = 0; i < kLabHueLanes; i++) {
        iC[i] = C[i];
        ih[i] = h[i];
    }
    for (int i = 0; i < kLabHueLanes; i++)
        abFromChromaHue(iC[i], ih[i], a[i], b[i]);
}

}   // namespace trelmo
