#pragma once

// Stand-ins for the show's main rows that make the controllers' values
// visible in a frame: every scene writes the sum of its iFader0..7 into red
// (and its time and the width into green and blue), the post-process and
// overlay passes copy their input, and the final pass adds the sum of its
// faders to red and of its dials to green. Each uses every fader and dial
// uniform it declares, so none is optimised away. Call before linking.
void useFaderStandInRows();
