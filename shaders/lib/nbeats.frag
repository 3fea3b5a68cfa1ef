#version 130
// nbeats: the index of the beat nearest to iTime (show time in seconds) within its
// segment of the tempo map; the count restarts at 0 at every segment start.
// The first segment also covers the time before 0 and the last one the time after
// the map's end, so that every time gets a defined beat.
void nbeats(in float iTime, out float s)
{
    if(iTime < 25.7143)
        s = round((iTime - 0.0) / 0.535675);
    if(25.7143 <= iTime && iTime < 30.2426)
        s = round((iTime - 25.7143) / 0.566);
    if(30.2426 <= iTime && iTime < 35.0426)
        s = round((iTime - 30.2426) / 0.59995);
    if(35.0426 <= iTime && iTime < 35.8321)
        s = round((iTime - 35.0426) / 0.197375);
    if(35.8321 <= iTime)
        s = round((iTime - 35.8321) / 0.35715);
}
