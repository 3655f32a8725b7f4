-- The wardrobe database that a new data folder starts from, at version 1.6.
-- The build turns this file into Recursos/Vestoria/Cloth_database/Vestoria.rsd.
--
-- Conventions: keys, flags, colours, scores and positions are declared integer or
-- boolean (numeric affinity), so quoted values compare as numbers; version, sex
-- codes, names and dates are text. Dates are stored as "yyyy-MM-dd HH:mm:ss",
-- which sorts in date order. Garment, combination and event keys autoincrement,
-- so a new key is always larger than every earlier one.

CREATE TABLE configuracion (
  db_version varchar,
  sexo varchar,
  autoactualiza boolean,
  autoupdate_fecha varchar,
  clima_pais varchar,
  clima_ciudad varchar,
  clima_grados varchar,
  clima_longitud double,
  clima_latitud double,
  mensajes boolean,
  guardarropa_fk integer,
  notas varchar,
  regalado_por varchar,
  tienda_username varchar,
  tienda_password varchar,
  tienda_acepta_terminos boolean
);

CREATE TABLE placard (
  placard_pk integer PRIMARY KEY,
  nombre varchar,
  hombre boolean,
  mujer boolean,
  amazon_mujer varchar,
  orden integer,
  notas varchar,
  amazon_nodo varchar
);

CREATE TABLE ropa (
  ropa_pk integer PRIMARY KEY AUTOINCREMENT,
  placard_fk integer,
  nombre varchar,
  notas varchar,
  verano boolean,
  media boolean,
  invierno boolean,
  guardarropa_fk integer,
  rojo integer,
  verde integer,
  azul integer,
  puntaje integer
);

CREATE TABLE combinaciones_enc (
  combinacion_pk integer PRIMARY KEY AUTOINCREMENT,
  nombre varchar,
  notas varchar,
  modificado varchar,
  guardarropa_fk integer
);

CREATE TABLE combinaciones_det (
  combinaciones_enc_fk integer,
  ropa_fk integer,
  arriba integer,
  izquierda integer
);

CREATE TABLE eventos (
  evento_pk integer PRIMARY KEY AUTOINCREMENT,
  nombre varchar,
  notas varchar,
  fecha varchar,
  combinacion_fk integer
);

CREATE TABLE guardarropas (guardarropa_pk integer PRIMARY KEY AUTOINCREMENT, nombre varchar, sexo varchar, imagen varchar, nick_name varchar, nick_password varchar);

CREATE TABLE guardarropas_det (guardarropa_det_pk integer PRIMARY KEY AUTOINCREMENT, guardarropa_fk integer,placard_fk integer, nombre varchar,visible boolean,orden integer);

-- No wardrobe chosen yet: the first start asks for one. Automatic update checks
-- are on, with a last check long ago so that the first start looks once.
INSERT INTO configuracion (db_version, sexo, autoactualiza, autoupdate_fecha, clima_pais, clima_ciudad, clima_grados, mensajes, guardarropa_fk, notas, regalado_por, tienda_username, tienda_password, tienda_acepta_terminos)
VALUES ('1.6', '', 1, '2000-01-01 00:00:00', '', '', '', 1, 0, '', 'A wardrobe of my own', '', '', 0);

INSERT INTO guardarropas (nombre,sexo,imagen,nick_name,nick_password) VALUES ('Men - First Wardrobe','H','responsabilidad','vozorozad','vozorozad');
INSERT INTO guardarropas (nombre,sexo,imagen,nick_name,nick_password) VALUES ('Men - Second Wardrobe','H','responsabilidad','vozorozad','vozorozad');
INSERT INTO guardarropas (nombre,sexo,imagen,nick_name,nick_password) VALUES ('Men - Third Wardrobe','H','responsabilidad','vozorozad','vozorozad');
INSERT INTO guardarropas (nombre,sexo,imagen,nick_name,nick_password) VALUES ('Women - First Wardrobe','M','voluptuosidad','vozorozad','vozorozad');
INSERT INTO guardarropas (nombre,sexo,imagen,nick_name,nick_password) VALUES ('Women - Second Wardrobe','M','voluptuosidad','vozorozad','vozorozad');
INSERT INTO guardarropas (nombre,sexo,imagen,nick_name,nick_password) VALUES ('Women - Third Wardrobe','M','voluptuosidad','vozorozad','vozorozad');

-- The closet sections. Keys under 39 are the man's, keys over 38 the woman's.
-- placard_pk, nombre, hombre, mujer, amazon_mujer, orden, notas, amazon_nodo
INSERT INTO placard VALUES (26, 'Hats',        1, 0, 'men hats',         100200, '', '15786641');
INSERT INTO placard VALUES (4,  'T-Shirts',    1, 0, 'men t-shirts',     100500, '', '14290441');
INSERT INTO placard VALUES (1,  'Shirts',      1, 0, 'men shirts',       101000, '', '1045844');
INSERT INTO placard VALUES (29, 'Ties',        1, 0, 'men ties',         101200, '', '1045746');
INSERT INTO placard VALUES (3,  'Sweaters',    1, 0, 'men sweaters',     101500, '', '1045668');
INSERT INTO placard VALUES (2,  'Trousers',    1, 0, 'men trousers',     102000, '', '1045558');
INSERT INTO placard VALUES (34, 'Shorts',      1, 0, 'men shorts',       102200, '', '1045686');
INSERT INTO placard VALUES (6,  'Suits',       1, 0, 'men suits',        102500, '', '1045842');
INSERT INTO placard VALUES (5,  'Jackets',     1, 0, 'men jackets',      103000, '', '1045830');
INSERT INTO placard VALUES (27, 'Coats',       1, 0, 'men coats',        103500, '', '1045632');
INSERT INTO placard VALUES (7,  'Shoes',       1, 0, 'men shoes',        104000, '', '1045708');
INSERT INTO placard VALUES (32, 'Boots',       1, 0, 'men boots',        104200, '', '1046450');
INSERT INTO placard VALUES (33, 'Sneakers',    1, 0, 'men sneakers',     104400, '', '1046466');
INSERT INTO placard VALUES (30, 'Belts',       1, 0, 'men belts',        104800, '', '1045624');
INSERT INTO placard VALUES (28, 'Accessories', 1, 0, 'men accessories',  105000, '', '1046522');
INSERT INTO placard VALUES (37, 'Swimwear',    1, 0, 'men swimwear',     105500, '', '1045626');
INSERT INTO placard VALUES (38, 'Sportswear',  1, 0, 'men sportswear',   105700, '', '1045706');

INSERT INTO placard VALUES (59, 'Designer Tops', 0, 1, 'women designer tops', 105100, '', '14166101%2c14055341');
INSERT INTO placard VALUES (40, 'Blouses',     0, 1, 'women blouses',    105200, '', '1048184');
INSERT INTO placard VALUES (63, 'Tops',        0, 1, 'women tops',       105300, '', '14292471');
INSERT INTO placard VALUES (42, 'T-Shirts',    0, 1, 'women t-shirts',   105400, '', '13034951');
INSERT INTO placard VALUES (41, 'Sweaters',    0, 1, 'women sweaters',   105600, '', '1044456');
INSERT INTO placard VALUES (44, 'Trousers',    0, 1, 'women trousers',   106200, '', '1044672');
INSERT INTO placard VALUES (45, 'Jeans',       0, 1, 'women jeans',      106300, '', '15782511');
INSERT INTO placard VALUES (43, 'Skirts',      0, 1, 'women skirts',     106500, '', '1044648');
INSERT INTO placard VALUES (46, 'Dresses',     0, 1, 'women dresses',    107500, '', '1044558');
INSERT INTO placard VALUES (62, 'Dress Suits', 0, 1, 'women dress suits', 107700, '', '1044460');
INSERT INTO placard VALUES (48, 'Jackets',     0, 1, 'women jackets',    108000, '', '1044848');
INSERT INTO placard VALUES (49, 'Coats',       0, 1, 'women coats',      108200, '', '1044560');
INSERT INTO placard VALUES (51, 'Heels',       0, 1, 'women heels',      109200, '', '1046272');
INSERT INTO placard VALUES (64, 'Short Shoes', 0, 1, 'women shoes',      109300, '', '1044778');
INSERT INTO placard VALUES (54, 'Sandals',     0, 1, 'women sandals',    109350, '', '1045070');
INSERT INTO placard VALUES (61, 'Boots',       0, 1, 'women boots',      109400, '', '1044832');
INSERT INTO placard VALUES (60, 'Hats',        0, 1, 'women hats',       110650, '', '1046304');
INSERT INTO placard VALUES (50, 'Handbags',    0, 1, 'women handbags',   110700, '', '1046380');
INSERT INTO placard VALUES (56, 'Scarves',     0, 1, 'women scarves',    110750, '', '1044552');
INSERT INTO placard VALUES (47, 'Accessories', 0, 1, 'women accessories', 110800, '', '1046282');
INSERT INTO placard VALUES (55, 'Belts',       0, 1, 'women belts',      110900, '', '1045022');
INSERT INTO placard VALUES (57, 'Swimwear',    0, 1, 'women swimwear',   111000, '', '14333511');
INSERT INTO placard VALUES (58, 'Sportswear',  0, 1, 'women sportswear', 111100, '', '1044934');

-- Which sections each wardrobe shows: every section for every wardrobe, in
-- section order, visible on its own side.
INSERT INTO guardarropas_det (guardarropa_fk,placard_fk,nombre,visible,orden) SELECT '1',placard_pk,nombre,hombre,orden FROM placard ORDER BY orden;
INSERT INTO guardarropas_det (guardarropa_fk,placard_fk,nombre,visible,orden) SELECT '2',placard_pk,nombre,hombre,orden FROM placard ORDER BY orden;
INSERT INTO guardarropas_det (guardarropa_fk,placard_fk,nombre,visible,orden) SELECT '3',placard_pk,nombre,hombre,orden FROM placard ORDER BY orden;
INSERT INTO guardarropas_det (guardarropa_fk,placard_fk,nombre,visible,orden) SELECT '4',placard_pk,nombre,mujer,orden FROM placard ORDER BY orden;
INSERT INTO guardarropas_det (guardarropa_fk,placard_fk,nombre,visible,orden) SELECT '5',placard_pk,nombre,mujer,orden FROM placard ORDER BY orden;
INSERT INTO guardarropas_det (guardarropa_fk,placard_fk,nombre,visible,orden) SELECT '6',placard_pk,nombre,mujer,orden FROM placard ORDER BY orden;
