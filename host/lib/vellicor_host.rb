# frozen_string_literal: true

# The stand-in host: what the modelling host's Ruby script does with Vellicor.so.
# A model is plain Ruby data; the exporter streams it through a
# Vellicor_SUInterface, the callbacks answer the viewer, and the session runs
# the host's message loop.

require_relative "vellicor_host/vector"
require_relative "vellicor_host/parameter_block"
require_relative "vellicor_host/attribute_dictionary"
require_relative "vellicor_host/attribute_file"
require_relative "vellicor_host/material"
require_relative "vellicor_host/mesh_builder"
require_relative "vellicor_host/camera"
require_relative "vellicor_host/shadow_info"
require_relative "vellicor_host/model"
require_relative "vellicor_host/exporter"
require_relative "vellicor_host/callbacks"
require_relative "vellicor_host/session"
require_relative "vellicor_host/host_document"
