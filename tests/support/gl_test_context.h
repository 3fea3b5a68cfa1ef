#pragma once

// Every test program that needs OpenGL shares one headless context, opened
// before its first test by the main function in gl_test_main.cpp: an
// off-screen window of testScreenWidth x testScreenHeight with the GL entry
// points loaded, exactly as the show opens its own.
constexpr int testScreenWidth = 64;
constexpr int testScreenHeight = 36;

void openTestContext();
