-- Fixture catalog for the MySQL end-to-end test. Every database is named
-- cddl_my_* so that tests sharing one server never meet.
SET sql_mode = '';  -- zero dates as defaults

DROP DATABASE IF EXISTS cddl_my_types;
DROP DATABASE IF EXISTS cddl_my_shard;
DROP DATABASE IF EXISTS cddl_my_shop_01;
DROP DATABASE IF EXISTS cddl_my_shop_02;
DROP DATABASE IF EXISTS `cddl_my_odd``db`;

CREATE DATABASE cddl_my_types;
CREATE DATABASE cddl_my_shard;
CREATE DATABASE cddl_my_shop_01;
CREATE DATABASE cddl_my_shop_02;
CREATE DATABASE `cddl_my_odd``db`;

-- One column per row of the type mappings.
CREATE TABLE cddl_my_types.all_types (
  id int NOT NULL AUTO_INCREMENT COMMENT 'the key',
  c_tinyint tinyint,
  c_tinyint_u tinyint unsigned,
  c_bool tinyint(1) NOT NULL DEFAULT 0 COMMENT 'ok',
  c_smallint smallint,
  c_smallint_u smallint unsigned,
  c_mediumint mediumint,
  c_mediumint_u mediumint unsigned,
  c_int int,
  c_int_u int unsigned,
  c_int_zf int(10) unsigned zerofill,
  c_bigint bigint,
  c_bigint_u bigint unsigned,
  c_bit1 bit(1),
  c_bit7 bit(7),
  c_bit8 bit(8),
  c_bit15 bit(15),
  c_bit16 bit(16),
  c_bit31 bit(31),
  c_bit32 bit(32),
  c_bit63 bit(63),
  c_bit64 bit(64),
  c_float float,
  c_double double,
  c_decimal_10_2 decimal(10,2),
  c_decimal_27_2 decimal(27,2),
  c_decimal_30_4 decimal(30,4),
  c_decimal_38_10 decimal(38,10),
  c_decimal_65_0 decimal(65,0),
  c_date date,
  c_time time,
  c_datetime datetime(3),
  c_timestamp timestamp NULL,
  c_char char(3),
  c_varchar varchar(255),
  c_binary binary(4),
  c_varbinary varbinary(4),
  c_tinytext tinytext,
  c_text text,
  c_mediumtext mediumtext,
  c_longtext longtext,
  c_tinyblob tinyblob,
  c_blob blob,
  c_mediumblob mediumblob,
  c_longblob longblob,
  c_enum enum('a','b'),
  c_set set('x','y'),
  c_json json,
  c_year year,
  c_geometry geometry,
  c_point point,
  PRIMARY KEY (id)
) COMMENT 'every type';

-- Defaults of every kind, and comments that need escaping.
CREATE TABLE cddl_my_types.defaults (
  id int NOT NULL,
  d_none_nullable varchar(10),
  d_none_not_null varchar(10) NOT NULL,
  d_null varchar(10) DEFAULT NULL,
  d_empty varchar(10) NOT NULL DEFAULT '',
  d_plain varchar(10) DEFAULT 'abc',
  d_null_text varchar(10) DEFAULT 'NULL',
  d_quotes varchar(20) DEFAULT 'it''s "q"',
  d_backslash varchar(20) DEFAULT 'a\\b\\',
  d_line_break varchar(20) DEFAULT 'x\ny',
  d_non_ascii varchar(20) DEFAULT 'ü中',
  d_int int NOT NULL DEFAULT 0,
  d_negative tinyint DEFAULT -1,
  d_decimal decimal(5,2) DEFAULT 1.50,
  d_enum enum('a','b') NOT NULL DEFAULT 'b',
  d_time time DEFAULT '10:00:00',
  d_date date NOT NULL DEFAULT '2020-02-03',
  d_zero_date date NOT NULL DEFAULT '0000-00-00',
  d_datetime datetime(3) NOT NULL DEFAULT '2020-01-02 03:04:05.000',
  d_zero_datetime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  d_now datetime NOT NULL DEFAULT CURRENT_TIMESTAMP,
  d_now3 timestamp(3) NOT NULL DEFAULT CURRENT_TIMESTAMP(3) ON UPDATE CURRENT_TIMESTAMP(3),
  d_bit bit(3) NOT NULL DEFAULT b'101',
  d_bit_zero bit(1) DEFAULT b'0',
  d_bit_max bit(64) DEFAULT b'1111111111111111111111111111111111111111111111111111111111111111',
  d_expression int DEFAULT (1 + 1),
  d_uuid char(36) DEFAULT uuid(),
  c_comment int COMMENT 'say "hi" \\ back\nline\r\nü中 it''s',
  PRIMARY KEY (id)
) COMMENT 'defaults "and" comments';

-- Keys of every kind.
CREATE TABLE cddl_my_types.k_composite (
  a int NOT NULL,
  b varchar(10) NOT NULL,
  v int,
  PRIMARY KEY (b, a)
);
CREATE TABLE cddl_my_types.k_unique (
  code varchar(10) NOT NULL,
  v int,
  UNIQUE KEY uk_code (code)
);
CREATE TABLE cddl_my_types.k_foreign (
  id int NOT NULL,
  a int NOT NULL,
  b varchar(10) NOT NULL,
  PRIMARY KEY (id),
  CONSTRAINT fk_composite FOREIGN KEY (b, a) REFERENCES cddl_my_types.k_composite (b, a)
);
CREATE TABLE cddl_my_types.k_nullable_unique (
  email varchar(50),
  v int,
  UNIQUE KEY uk_email (email)
);
CREATE TABLE cddl_my_types.k_none (v int);
-- A foreign key alone is no key: the child rows (1, 5) and (1, 7) both stay.
CREATE TABLE cddl_my_types.k_foreign_only (
  gen_id int NOT NULL,
  qty int,
  CONSTRAINT fk_gen FOREIGN KEY (gen_id) REFERENCES cddl_my_types.k_foreign (id)
);
-- A system-versioned table is a table; the hidden row_end its primary key
-- holds is no column of it. A sequence is none.
CREATE TABLE cddl_my_types.k_versioned (
  id int NOT NULL,
  v varchar(10),
  PRIMARY KEY (id)
) WITH SYSTEM VERSIONING;
CREATE SEQUENCE cddl_my_types.s_ids;

-- A view matched by the same rule is never read.
CREATE VIEW cddl_my_types.v_all AS SELECT id, c_int FROM cddl_my_types.all_types;

-- Shards in one database.
CREATE TABLE cddl_my_shard.orders_0 (
  id bigint NOT NULL, amount decimal(12,2) NOT NULL DEFAULT 0.00,
  created datetime NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (id)
) COMMENT 'orders';
CREATE TABLE cddl_my_shard.orders_1 LIKE cddl_my_shard.orders_0;
CREATE TABLE cddl_my_shard.orders_2 LIKE cddl_my_shard.orders_0;
CREATE TABLE cddl_my_shard.orders_3 LIKE cddl_my_shard.orders_0;
CREATE TABLE cddl_my_shard.customers (id int PRIMARY KEY, name varchar(20));

-- Shards across databases.
CREATE TABLE cddl_my_shop_01.orders (
  id bigint NOT NULL, shop_id int NOT NULL, note varchar(100) COMMENT 'free text',
  PRIMARY KEY (id, shop_id)
);
CREATE TABLE cddl_my_shop_02.orders LIKE cddl_my_shop_01.orders;

-- Names with backquotes.
CREATE TABLE `cddl_my_odd``db`.`we``ird` (
  `co``l` int NOT NULL,
  `an other` varchar(5),
  PRIMARY KEY (`co``l`)
);
