# frozen_string_literal: true

module VellicorHost
  # A host material as append_material wants it. Colours are 0..1; texture_size
  # is how many model inches one repeat of the texture covers (width, height).
  class Material
    PATH_LIMIT = 259 # bytes of a texture path the viewer's record can hold

    attr_reader :name, :colour, :specular, :diffuse_factor, :shininess, :reflectance, :glossy,
                :refraction_index, :opacity, :texture, :texture_size, :bump

    def initialize(name, colour: [0.8, 0.8, 0.8], specular: [0.0, 0.0, 0.0], diffuse_factor: 1.0,
                   shininess: 0.0, reflectance: 0.0, glossy: false, refraction_index: 1.0,
                   opacity: 1.0, texture: nil, texture_size: [48.0, 48.0], bump: 0.0)
      @name = name
      @colour = colour
      @specular = specular
      @diffuse_factor = diffuse_factor
      @shininess = shininess
      @reflectance = reflectance
      @glossy = glossy
      @refraction_index = refraction_index
      @opacity = opacity
      @texture = texture && File.expand_path(texture)
      @texture_size = texture_size
      @bump = bump
      return unless @texture && @texture.bytesize > PATH_LIMIT

      raise ArgumentError, "texture path of #{name} is longer than #{PATH_LIMIT} bytes"
    end

    def textured? = !@texture.nil?

    # The 19 elements of append_material. The host's bump depth is ten times
    # the viewer's.
    def to_a
      [*@colour, *@colour, *@specular, @diffuse_factor, @shininess, @reflectance, @glossy ? 1 : 0,
       @refraction_index, 0, @opacity, textured? ? 1 : 0, @texture || "", @bump * 10.0]
    end
  end
end
