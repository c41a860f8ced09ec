#pragma once
// Moving targets between a calibration object and a target or curve file: the
// calibration object's side of BrevonTarget. Each answers the code of the first
// failing step, else 0. For reading, the target's path is set first; the file is
// opened, read and closed (left open when reading failed).

#include <cstdint>

namespace curvant {

class BrevonTarget;
class Gamma;

int16_t OpenTargetFile(Gamma* gamma, BrevonTarget* target);
int16_t OpenCurveFile(Gamma* gamma, BrevonTarget* target);
int16_t SaveTargetFile(Gamma* gamma, BrevonTarget* target);
int16_t SaveCurveFile(Gamma* gamma, BrevonTarget* target);

} // namespace curvant
