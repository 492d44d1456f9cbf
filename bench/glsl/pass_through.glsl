// The vertex shader of every post-processing quad: its corners pass through untransformed, so
// the quad covers the viewport whatever matrices are loaded. Compiled after the version line.
void main()
{
    gl_Position = gl_Vertex;
}
