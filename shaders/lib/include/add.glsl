// add: the union of two (distance, material) pairs; on a tie the second pair wins.
// Needs nothing.
void add(in vec2 sda, in vec2 sdb, out vec2 sdf)
{
    sdf = (sda.x < sdb.x) ? sda : sdb;
}
