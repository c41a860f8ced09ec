#pragma once
// The six display functions the programs bind from the display plug-in, over the
// display and profile services. Display ids are qdisplay ids.

#include <cstdint>
#include <string>
#include <vector>

namespace qprofile {
class ProfileServices;
}

namespace qprofile::panelo {

// The display a window stands on: the one holding the window's centre, else the one
// sharing the largest area with it; 0 when the window lies on no display.
uint32_t DisplayIDForWindow(int left, int top, int width, int height);

// The full path of the display's current profile; empty when there is none. The
// text is replaced whole.
void GetProfilePath(uint32_t displayId, std::string& path);

// The display's bounds as edges; all four 0 for an unknown display.
void GetRect(uint32_t displayId, int& left, int& top, int& right, int& bottom);

// Makes the profile at `path` the display's profile; true on success. When the
// association could not be stored but the curves were loaded (the profile is the
// display's for this run), true only for a caller that takes the reason in
// *notSaved (the file and the system's words), to tell the user; false otherwise.
bool SetProfile(uint32_t displayId, const std::string& path, std::string* notSaved = nullptr);

// Paths of the profiles associated with the display; possibly empty.
std::vector<std::string> GetAssociatedProfilePathsArray(uint32_t displayId);

// Paths of all installed profiles.
std::vector<std::string> GetInstalledProfilePathsArray();

// Tests point the functions at their own services; null restores
// ProfileServices::instance().
void setServices(ProfileServices* services);

} // namespace qprofile::panelo
