/*
 * Holds the two off-screen colour targets the screen passes alternate between, and the full-screen
 * quad each pass draws, whole or in interruptible scissored strips.
 */
#include "gpu/screen_target.h"

#include "platform/demo_window.h"
#include "platform/gl_entry_points.h"
#include "platform/interrupts.h"

#include <algorithm>

uint32_t screenFramebuffer[2] = {};
uint32_t screenTexture[2] = {};

void createScreenTarget()
{
    // Counting down binds target 1 first and target 0 last, so target 0 is the one left bound.
    for (int i = 1; i >= 0; --i) {
        gl.glGenFramebuffers(1, &screenFramebuffer[i]);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer[i]);
        glGenTextures(1, &screenTexture[i]);
        glBindTexture(GL_TEXTURE_2D, screenTexture[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, screenWidth, screenHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, screenTexture[i], 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
    }
}

void drawQuad()
{
    glBegin(GL_QUADS);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glEnd();
    glFlush();
}

void drawQuadInStrips(int width, int height, int stripPixels)
{
    // Rows per strip from the pixel budget, at least 1: width 1920 and 100000 pixels give 52 rows,
    // so a height of 1080 takes 21 strips, the last one 40 rows high.
    const int rows = std::max(1, stripPixels / std::max(1, width));
    glEnable(GL_SCISSOR_TEST);
    for (int row = 0; row < height; row += rows) {
        glScissor(0, row, width, std::min(rows, height - row));
        drawQuad();
        // Waiting here means the interrupt check runs between finished strips, not behind queued
        // work.
        glFinish();
        leaveIfInterrupted();
    }
    glDisable(GL_SCISSOR_TEST);
}
