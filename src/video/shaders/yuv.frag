#version 440

layout(location = 0) in vec2 coord;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    mat4 colorMatrix;  // Y'CbCr samples (with 1) to R'G'B'
    float qt_Opacity;
    int planes;        // 2: Y and interleaved CbCr, 3: Y, Cb and Cr
};

layout(binding = 1) uniform sampler2D plane0;
layout(binding = 2) uniform sampler2D plane1;
layout(binding = 3) uniform sampler2D plane2;

void main() {
    float y = texture(plane0, coord).r;
    vec2 c = planes == 2 ? texture(plane1, coord).rg
                         : vec2(texture(plane1, coord).r, texture(plane2, coord).r);
    vec4 rgb = colorMatrix * vec4(y, c, 1.0);
    fragColor = vec4(clamp(rgb.rgb, 0.0, 1.0), 1.0) * qt_Opacity;
}
