#pragma once
// The person network on the CPU, straight from the layer list, in double
// precision: what every GPU pass and the whole network are held against.
// Tensors are height x width x channels, channels fastest (TensorFlow's NHWC
// with batch 1).
#include <vector>

#include "person/model/Network.h"

namespace person_reference {

double Activate(person::Activation activation, double x);

// One layer. `b` is the second input of an add or multiply, else ignored.
std::vector<float> RunLayer(const person::Layer& layer, const person::Shape& inShape, const std::vector<float>& a,
                            const person::Shape& bShape, const std::vector<float>& b,
                            const person::Shape& outShape);

// Every value of the network for one input (values[network.input] is the input).
std::vector<std::vector<float>> RunNetwork(const person::Network& network, const std::vector<float>& input);

}  // namespace person_reference
