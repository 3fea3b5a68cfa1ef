#version 130

// The synthesizer: every fragment is one stereo frame of the soundtrack,
// computed from its time alone. The time is mapped onto the song's beats by
// the tempo map; for every track the modules and notes sounding at that beat
// are found in the sequence texture, each sounding note's voice is evaluated,
// and the tracks are mixed. No state passes from one frame to the next.

uniform float iSampleRate;
uniform float iBlockOffset;
uniform float iTexSize;
uniform sampler2D iSequence;
uniform float iSequenceWidth;

#define SONGLENGTH 102.4749
#define NTIME 6

// The tempo map: segment i starts at pos_t[i] seconds and beat pos_B[i] and
// runs at pos_BPS[i] beats (pos_SPB[i] seconds a beat). The last entries mark
// the end of the song's last module; the search never reads them.
const float pos_B[NTIME] = float[NTIME](0., 12., 14., 16., 17., 62.);
const float pos_t[NTIME] = float[NTIME](0., 25.7143, 30.2426, 35.0426, 35.8321, 100.1178);
const float pos_BPS[NTIME - 1] = float[NTIME - 1](.4667, .4417, .4167, 1.2666, .7);
const float pos_SPB[NTIME - 1] = float[NTIME - 1](2.1427, 2.264, 2.3998, .7895, 1.4286);

// Per frame.
float Tsample, BPS, SPB, BT;
// Sums of the instrument tracks (s) and the drum tracks (d), and the gain the
// drum-0 notes put on the instrument tracks.
float sL, sR, dL, dR, sidechain;
// Per track.
int syn;
float rel, pre;
// Per module: beats since the module's start.
float B;
// Per note.
float Bon, Boff, L, Bprog, _t, _t2, vel, amtL, amtR, slide, aux, f, env, pitch;
int drum;
float synL, synR, drumL, drumR;

#include "song_data.glsl"
#include "blocks.glsl"
#include "instruments.glsl"
#include "drums.glsl"

// Sets BPS, SPB and BT for `time`. At a segment's start time the earlier
// segment still applies.
void tempoAt(float time)
{
    int i = 0;
    while (i < NTIME - 2 && pos_t[i + 1] < time)
        ++i;
    BPS = pos_BPS[i];
    SPB = pos_SPB[i];
    BT = pos_B[i] + (time - pos_t[i]) * BPS;
}

// Notes that have not started or have ended add exactly 0 (their outer
// envelope or gate is 0): their voices are not evaluated, so that nothing
// undefined there (powers of negative numbers, the glide's 0 / 0 at a note's
// start) can reach the sums.

// The outer envelope of the current instrument note: a rise over its first
// 0.001 beat times a smooth fall over the release after note_off.
float outerEnvelope(out float rise, out float fall)
{
    rise = theta(Bprog);
    fall = 1. - smstep(Boff - rel, Boff, B);
    return rise * fall;
}

// Adds the current instrument note, whose envelope `env` is above 0, to the
// instrument sums with track gain `norm`, gliding its frequency f over
// Bslide beats when it slides.
void soundInstrument(float norm, float Bslide, float rise, float fall)
{
    if (abs(slide) > .001) {
        float fac = slide * log(2.) / 12.;
        if (Bprog <= Bslide) {
            float help = 1. - Bprog / Bslide;
            f *= Bslide * (fhelp(fac) - help * fhelp(fac * help * help)) / Bprog;
        } else {
            f *= 1. + Bslide * (fhelp(fac) - 1.) / Bprog;
        }
    }
    instrumentVoice(rise, fall);
    sL += amtL * norm * s_moothmin(clamp(env, 0., 1.) * synL);
    sR += amtR * norm * s_moothmin(clamp(env, 0., 1.) * synR);
}

// An instrument note from start to end.
void playInstrument(float norm, float Bslide)
{
    float rise, fall;
    env = outerEnvelope(rise, fall);
    if (env > 0.)
        soundInstrument(norm, Bslide, rise, fall);
}

// Drum 0: no sound; the instrument tracks are ducked to 1 - vel at the
// note's start and come back along an eighth-power curve by its written end.
void duckByDrumZero()
{
    sidechain = min(sidechain, 1. - vel * (clamp(10000. * Bprog, 0., 1.) - pow(Bprog / (L - rel), 8.)));
}

// The gate of the current drum note on a track of gain `norm`: open from
// note_on until note_off + the drum's release, whatever the voice does; drum
// 48 fades out cubically over its release instead (without the track gain).
float drumGate(float norm)
{
    if (drum == 48)
        return theta(Bprog) * pow(1. - smstep(Boff - rel, Boff, B), 3.);
    return norm * theta(Bprog) * theta(L - Bprog);
}

// Adds the current drum note, whose gate `env` is above 0, to the drum sums.
void soundDrum()
{
    drumVoice();
    dL += amtL * s_moothmin(env * drumL);
    dR += amtR * s_moothmin(env * drumR);
}

// A drum note from start to end.
void playDrum(float norm)
{
    if (drum == 0) {
        duckByDrumZero();
        return;
    }
    env = drumGate(norm);
    if (env > 0.)
        soundDrum();
}

// Plays track trk, whose instrument number is `kind`: its sounding notes are
// added to the sums. Called with kind a constant, so that only that kind's
// voice is compiled into the call (a software renderer runs all the code it is
// given for every note, whether a note needs it or not).
void playTrack(int trk, int kind)
{
    int tsep0 = trk_sep(trk), tsep1 = trk_sep(trk + 1);
    syn = kind;
    rel = trk_rel(trk) + .001;
    pre = trk_pre(trk);
    float norm = trk_norm(trk);

    // The module window: from pre beats before a module's start until
    // rel beats after its end.
    // The modules of a track start in rising order, so the test of the linear
    // search below (is module k + 1 already due?) holds up to one module and
    // fails from there on: halving the range finds the same first failure.
    //     _modU = tsep0;
    //     while (_modU < tsep1 - 1 && BT > mod_on(_modU + 1) - pre) ++_modU;
    int _modU = tsep0, last = tsep1 - 1;
    while (_modU < last) {
        int mid = (_modU + last) / 2;
        if (BT > mod_on(mid + 1) - pre)
            _modU = mid + 1;
        else
            last = mid;
    }
    int _modL = tsep0;
    while (_modL < tsep1 - 1 && BT >= mod_off(_modL) + rel)
        ++_modL;

    for (int m = _modL; m <= _modU; ++m) {
        B = BT - mod_on(m) + pre;
        int p = mod_ptn(m);
        int psep0 = ptn_sep(p), psep1 = ptn_sep(p + 1);
        // The note window, searched with the working release: on a drum
        // track that is the release of the last drum note evaluated.
        // The notes of a pattern are ordered by start: the first note not yet
        // started is found by halving, as for the modules above.
        int _noteU = psep0, lastNote = psep1 - 1;
        while (_noteU < lastNote) {
            int mid = (_noteU + lastNote) / 2;
            if (B > note_on(mid + 1))
                _noteU = mid + 1;
            else
                lastNote = mid;
        }
        int _noteL = psep0;
        while (_noteL < psep1 - 1 && B >= note_off(_noteL) + rel)
            ++_noteL;

        // The notes of the window in order. The ones that add nothing
        // are stepped over by a loop that only reads their times: a
        // software renderer runs every voice's code for every note it
        // visits, whether the note sounds or not. Stepping over a note
        // still does what the note must do to the frame: on a drum track
        // it sets the working release, and a drum-0 note ducks.
        int n = _noteL;
        while (n <= _noteU) {
            float rise = 0., fall = 0.;
            env = 0.;
            while (n <= _noteU) {
                if (syn == 139) {
                    drum = int(note_pitch(n));
                    rel = drum_rel(drum) + .001;
                }
                Bon = note_on(n);
                Boff = note_off(n) + rel;
                L = Boff - Bon;
                Bprog = max(0., B - Bon);
                if (syn != 139)
                    env = outerEnvelope(rise, fall);
                else if (drum != 0)
                    env = drumGate(norm);
                else {
                    vel = note_vel(n);
                    duckByDrumZero();
                }
                if (env > 0.)
                    break;
                ++n;
            }
            if (n > _noteU)
                break;

            synL = 0.;
            synR = 0.;
            drumL = 0.;
            drumR = 0.;
            _t = Bprog * SPB;
            _t2 = _t - .0002;
            vel = note_vel(n);
            float pan = note_pan(n);
            amtL = clamp(1. - pan, 0., 1.);
            amtR = clamp(1. + pan, 0., 1.);
            slide = note_slide(n);
            aux = note_aux(n);
            if (syn == 139) {
                soundDrum();
            } else {
                pitch = note_pitch(n);
                f = freqC1(pitch + mod_transp(m));
                soundInstrument(norm, trk_slide(trk), rise, fall);
            }
            ++n;
        }
    }
}

// The first track from `from` on whose instrument is `kind`, or NTRK.
int nextTrack(int kind, int from)
{
    int trk = from;
    while (trk < NTRK && trk_syn(trk) != kind)
        ++trk;
    return trk;
}

// Plays every track of instrument `kind`, in track order.
void playTracks(int kind)
{
    for (int trk = nextTrack(kind, 0); trk < NTRK; trk = nextTrack(kind, trk + 1))
        playTrack(trk, kind);
}

// The mixed frame at `time` seconds: (left, right), nominally within -1 ... 1.
vec2 mainSynth(float time)
{
    if (time > SONGLENGTH)
        return vec2(0.);
    tempoAt(time);
    sL = 0.;
    sR = 0.;
    dL = 0.;
    dR = 0.;
    sidechain = 1.;

    // The tracks grouped by instrument, each group in track order: every voice
    // is evaluated only for the notes of its own tracks. The groups come in
    // the order in which this song's tracks use them (one instrument a track,
    // then the two drum tracks), so every sum is added up in track order, as a
    // single loop over the tracks would add it; a track with an instrument
    // number that has no voice adds nothing and is left out.
    playTracks(137);
    playTracks(10);
    playTracks(135);
    playTracks(133);
    playTracks(109);
    playTracks(138);
    playTracks(22);
    playTracks(119);
    playTracks(0);
    playTracks(139);

    // The master mix: the instrument tracks under the sidechain gain, and
    // the drums; no limiter follows.
    float masterL = .08 * sidechain * sL + .4 * dL;
    float masterR = .08 * sidechain * sR + .4 * dR;
    return vec2(masterL, masterR);
}

void main()
{
    Tsample = 1. / iSampleRate;
    float t = (iBlockOffset + gl_FragCoord.x + gl_FragCoord.y * iTexSize) * Tsample;
    vec2 s = mainSynth(t);
    vec2 v = floor((.5 + .5 * s) * 65535.);
    vec2 low = mod(v, 256.) / 255.;
    vec2 high = floor(v / 256.) / 255.;
    gl_FragColor = vec4(low.x, high.x, low.y, high.y);
}
