/*
 * Defines the shared show state: time 0, end 101 s, loading bar empty.
 */
#include "audio/show_state.h"

double currentTime = 0.0;
double endTime = 101.0;
float loadingProgress = 0.0f;
