CREATE DATABASE IF NOT EXISTS `default_catalog`.`cddl_drift_new`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_new`.`coupons_src` (
  `code` STRING NOT NULL,
  `percent` TINYINT NULL,
  PRIMARY KEY(`code`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_drift_new',
  'hostname' = '127.0.0.1',
  'password' = '',
  'port' = '@PORT@',
  'table-name' = 'coupons',
  'username' = 'root'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_new`.`coupons_sink` (
  `code` STRING NOT NULL,
  `percent` TINYINT NULL,
  PRIMARY KEY(`code`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_drift_new',
  'table-name' = 'coupons'
);

INSERT INTO `default_catalog`.`cddl_drift_new`.`coupons_sink` SELECT * FROM `default_catalog`.`cddl_drift_new`.`coupons_src`;

CREATE DATABASE IF NOT EXISTS `default_catalog`.`cddl_drift_shop`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_shop`.`notes_src` (
  `id` INT NOT NULL,
  `tag` INT NULL,
  `body` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_drift_shop',
  'hostname' = '127.0.0.1',
  'password' = '',
  'port' = '@PORT@',
  'table-name' = 'notes',
  'username' = 'root'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_shop`.`notes_sink` (
  `id` INT NOT NULL,
  `tag` INT NULL,
  `body` STRING NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_drift_shop',
  'table-name' = 'notes'
);

INSERT INTO `default_catalog`.`cddl_drift_shop`.`notes_sink` SELECT * FROM `default_catalog`.`cddl_drift_shop`.`notes_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_shop`.`orders_src` (
  `id` INT NOT NULL,
  `qty` BIGINT NULL,
  `channel` STRING NULL,
  `price` DECIMAL(12, 2) NULL,
  `ratio` DOUBLE NULL,
  `status` TINYINT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_drift_shop',
  'hostname' = '127.0.0.1',
  'password' = '',
  'port' = '@PORT@',
  'table-name' = 'orders',
  'username' = 'root'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_shop`.`orders_sink` (
  `id` INT NOT NULL,
  `qty` BIGINT NULL,
  `channel` STRING NULL,
  `price` DECIMAL(12, 2) NULL,
  `ratio` DOUBLE NULL,
  `status` TINYINT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_drift_shop',
  'table-name' = 'orders'
);

INSERT INTO `default_catalog`.`cddl_drift_shop`.`orders_sink` SELECT * FROM `default_catalog`.`cddl_drift_shop`.`orders_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_shop`.`order_lines_src` (
  `order_id` INT NOT NULL,
  `line` INT NOT NULL,
  `sku` STRING NULL,
  PRIMARY KEY(`order_id`, `line`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_drift_shop',
  'hostname' = '127.0.0.1',
  'password' = '',
  'port' = '@PORT@',
  'table-name' = 'order_lines',
  'username' = 'root'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_shop`.`order_lines_sink` (
  `order_id` INT NOT NULL,
  `line` INT NOT NULL,
  `sku` STRING NULL,
  PRIMARY KEY(`order_id`, `line`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_drift_shop',
  'table-name' = 'order_lines'
);

INSERT INTO `default_catalog`.`cddl_drift_shop`.`order_lines_sink` SELECT * FROM `default_catalog`.`cddl_drift_shop`.`order_lines_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_shop`.`refunds_src` (
  `id` INT NOT NULL,
  `order_id` INT NOT NULL,
  `amount` DECIMAL(10, 2) NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_drift_shop',
  'hostname' = '127.0.0.1',
  'password' = '',
  'port' = '@PORT@',
  'table-name' = 'refunds',
  'username' = 'root'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_shop`.`refunds_sink` (
  `id` INT NOT NULL,
  `order_id` INT NOT NULL,
  `amount` DECIMAL(10, 2) NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_drift_shop',
  'table-name' = 'refunds'
);

INSERT INTO `default_catalog`.`cddl_drift_shop`.`refunds_sink` SELECT * FROM `default_catalog`.`cddl_drift_shop`.`refunds_src`;

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_shop`.`stock_src` (
  `id` INT NOT NULL,
  `amount` INT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'mysql-cdc',
  'database-name' = 'cddl_drift_shop',
  'hostname' = '127.0.0.1',
  'password' = '',
  'port' = '@PORT@',
  'table-name' = 'stock',
  'username' = 'root'
);

CREATE TABLE IF NOT EXISTS `default_catalog`.`cddl_drift_shop`.`stock_sink` (
  `id` INT NOT NULL,
  `amount` INT NULL,
  PRIMARY KEY(`id`)
 NOT ENFORCED
) with (
  'connector' = 'corvane',
  'database-name' = 'cddl_drift_shop',
  'table-name' = 'stock'
);

INSERT INTO `default_catalog`.`cddl_drift_shop`.`stock_sink` SELECT * FROM `default_catalog`.`cddl_drift_shop`.`stock_src`;
